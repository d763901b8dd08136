/*
 * Makes one all-or-nothing save across the registry and system.ini. The constructor puts both
 * stores into holding, and Commit checks both and then writes them. Drop, which the destructor
 * also runs, ends holding in both and acts only once because of m_open.
 */
#include "stores/SaveBatch.h"

#include "stores/AppContext.h"
#include "stores/FailureLog.h"
#include "stores/IniStore.h"
#include "stores/RegistryStore.h"

SaveBatch::SaveBatch(AppContext& ctx) : m_ctx(ctx) {
    m_ctx.registry.Hold();
    m_ctx.ini.Hold();
}

SaveBatch::~SaveBatch() {
    Drop();
}

void SaveBatch::Drop() {
    if (!m_open) return;
    m_open = false;
    m_ctx.registry.DropHeld();
    m_ctx.ini.DropHeld();
}

bool SaveBatch::Commit() {
    // A failure already logged during the batch cancels it before anything is written.
    if (!m_ctx.failures.isEmpty()) {
        Drop();
        return false;
    }
    QString error;
    if (!m_ctx.registry.CheckHeld(&error) || !m_ctx.ini.CheckHeld(&error)) {
        m_ctx.failures.record(error);
        Drop();
        return false;
    }
    // system.ini first: its old content is at hand to put back when a hive cannot be saved.
    if (!m_ctx.ini.SaveHeld(&error)) {
        m_ctx.failures.record(error);
        Drop();
        return false;
    }
    if (!m_ctx.registry.SaveHeld(&error)) {
        QString back;
        // system.ini is already saved at this point. If it cannot be put back, the log must record
        // that a write reached disk.
        if (!m_ctx.ini.PutBack(&back)) {
            error += QLatin1Char(' ') + back;
            m_ctx.failures.noteWritten();
        }
        m_ctx.failures.record(error);
        Drop();
        return false;
    }
    m_ctx.failures.noteWritten();
    Drop();
    return true;
}
