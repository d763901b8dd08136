#pragma once

#include <QString>

#include <optional>

class RegistryStore;

// The tool's own password: the flag "Password Set" (HKEY_CURRENT_USER, REG_DWORD 1 while
// protection is on) and the password itself, "Password" (HKEY_LOCAL_MACHINE, REG_SZ), both
// under "Software\Harnbeck Software\Veltrane". The key is only opened, never created.
//
// The password is kept as a salted Argon2id hash (libsodium's crypto_pwhash_str) of its
// Windows-1252 bytes. Earlier versions kept it shifted by ScrambleKey; such a value is still
// accepted, and replaced by a hash wherever the password has just been proved (ReplaceLegacy).
class PasswordStore {
public:
    // Part of the earlier stored format: never change it.
    static constexpr int ScrambleKey = 7;

    // Shift every character code up (Encrypt) or down (Decrypt) by ScrambleKey. Empty for a
    // blank text; on a code leaving 0..255 (error 5) or a text longer than 32767 characters
    // (error 6) the error is shown and the result is empty.
    static QString Encrypt(const QString& text);
    static QString Decrypt(const QString& text);

    // Empty or spaces only: such a password counts as the blank password.
    static bool IsBlank(const QString& password);
    // Only Windows-1252 characters can be stored (the tool's text is single-byte).
    static bool IsStorable(const QString& password);

    enum class Verdict { Match, Mismatch, Unreadable };
    enum class StoreResult { Stored, NotStorable, Failed };

    explicit PasswordStore(RegistryStore& registry);

    bool IsPasswordSet();
    // Compares the text as typed with the stored password: after a blank password was set, only
    // an empty entry matches. Unreadable when no password can be read.
    Verdict Verify(const QString& typed);
    // `proven` has just matched: a password still kept in the earlier shifted form is stored
    // again as a hash. Nothing else changes, and nothing is said when it cannot be written.
    void ReplaceLegacy(const QString& proven);
    // A blank password (empty or spaces only) is stored as the empty one.
    StoreResult StorePassword(const QString& password);
    // False when a hive could not be written (the failure log says which).
    bool ClearPassword();
    // The headline followed by what the last failed store or removal could not write.
    QString DescribeFailures(const QString& headline) const;

    static const QString KeyPath;

private:
    std::optional<QString> ReadStoredValue();
    // The hash of a storable password; nothing when hashing failed.
    static std::optional<QString> Hash(const QString& password);
    void WritePasswordValue(const QString& hash);

    RegistryStore& m_registry;
};
