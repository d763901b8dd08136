#pragma once

struct AppContext;

// One save of a panel, all or nothing: while the batch lives, the registry and system.ini writes
// stay in memory; Commit checks every file they change (the hives read, no Wine server on the
// machine, nothing changed on disk, every folder writable) and writes them only when all can be
// written. A write that still fails puts back the files written before it. Failures go to the
// context's FailureLog, whose anyWritten() then tells whether any file kept a change.
class SaveBatch {
public:
    explicit SaveBatch(AppContext& ctx);
    ~SaveBatch();
    SaveBatch(const SaveBatch&) = delete;
    SaveBatch& operator=(const SaveBatch&) = delete;

    // Nothing is written when a write of the batch already failed (an unreadable hive or file).
    bool Commit();

private:
    void Drop();

    AppContext& m_ctx;
    bool m_open = true;
};
