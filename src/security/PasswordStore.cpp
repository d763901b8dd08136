/*
 * Reads and writes the tool's password through RegistryStore. Verify checks a value that starts
 * with the Argon2id prefix with libsodium, over the typed text's Windows-1252 bytes. Any other
 * value is shifted back and compared as plain text. StorePassword and ClearPassword clear the
 * registry's failure log first, and succeed only when their writes added nothing to it.
 */
#include "security/PasswordStore.h"

#include "platform/text/Cp1252.h"
#include "stores/FailureLog.h"
#include "stores/RegistryStore.h"
#include "stores/ToolKeys.h"
#include "ui/modDialogs.h"

#include <sodium.h>

const QString PasswordStore::KeyPath = QLatin1String(kToolKeyPath);

namespace {

const QString kFlagValue = QStringLiteral("Password Set");
const QString kPasswordValue = QStringLiteral("Password");
const QString kHashPrefix = QStringLiteral("$argon2id$");

// Error numbers shown in Shift's message; ErrorDescription names 6 as an overflow and any other
// number as an invalid argument.
constexpr int kInvalidArgument = 5;
constexpr int kOverflow = 6;

QString ErrorDescription(int number) {
    return number == kOverflow ? QStringLiteral("Overflow")
                               : QStringLiteral("Invalid procedure call or argument");
}

// With delta 7, 'A' (65) becomes 'H' (72), and Decrypt turns 'H' back into 'A'. A character
// outside Windows-1252, or one whose shifted code would leave 0..255, stops the loop with error 5.
// Blank text returns empty with no message.
QString Shift(const QString& text, int delta, const char* procedure) {
    if (PasswordStore::IsBlank(text)) return {};
    int error = 0;
    QString out;
    if (text.size() > 32767) {
        error = kOverflow;
    } else {
        out.reserve(text.size());
        for (QChar ch : text) {
            const int code = Cp1252::codeOf(ch);
            const int shifted = code + delta;
            if (code < 0 || shifted < 0 || shifted > 255) {
                error = kInvalidArgument;
                break;
            }
            out.append(Cp1252::charOf(shifted));
        }
    }
    // On an error the message is shown here, and the caller sees only an empty result.
    if (error == 0) return out;
    modDialogs::MsgBox(QStringLiteral("Error %1 (%2) in procedure %3 of Form frmmain")
                           .arg(error)
                           .arg(ErrorDescription(error), QLatin1String(procedure)),
                       modDialogs::vbOKOnly);
    return {};
}

}  // namespace

QString PasswordStore::Encrypt(const QString& text) {
    return Shift(text, ScrambleKey, "Encrypt");
}
QString PasswordStore::Decrypt(const QString& text) {
    return Shift(text, -ScrambleKey, "Decrypt");
}

bool PasswordStore::IsBlank(const QString& password) {
    // Empty text counts as blank: 0 spaces equal 0 characters.
    return password.count(QLatin1Char(' ')) == password.size();
}

bool PasswordStore::IsStorable(const QString& password) {
    for (QChar ch : password)
        if (Cp1252::codeOf(ch) <= 0) return false;
    return true;
}

PasswordStore::PasswordStore(RegistryStore& registry) : m_registry(registry) {
    // Every hash and verify call below needs libsodium initialised first; a failure ends the
    // process.
    if (sodium_init() < 0) qFatal("libsodium could not be initialised");
}

bool PasswordStore::IsPasswordSet() {
    const HKEY key = m_registry.OpenKey(HKEY_CURRENT_USER, KeyPath, KEY_QUERY_VALUE);
    const qint32 flag = m_registry.ReadDword(key, kFlagValue);
    m_registry.CloseKey(key);
    return flag == 1;
}

std::optional<QString> PasswordStore::ReadStoredValue() {
    const HKEY key = m_registry.OpenKey(HKEY_LOCAL_MACHINE, KeyPath, KEY_QUERY_VALUE);
    if (key == 0) return std::nullopt;
    const QString text = m_registry.ReadText(key, kPasswordValue);
    m_registry.CloseKey(key);
    // A failed read leaves the zero-filled buffer; no stored password ever holds code 0.
    if (text.contains(QChar(0))) return std::nullopt;
    return text;
}

PasswordStore::Verdict PasswordStore::Verify(const QString& typed) {
    const std::optional<QString> stored = ReadStoredValue();
    if (!stored) return Verdict::Unreadable;

    if (stored->startsWith(kHashPrefix)) {
        // A typed text holding characters that could not have been stored cannot match, so it is
        // refused without hashing.
        if (!IsStorable(typed)) return Verdict::Mismatch;
        const QByteArray hash = stored->toLatin1();
        const QByteArray bytes = Cp1252::encode(typed);
        return crypto_pwhash_str_verify(hash.constData(), bytes.constData(),
                                        static_cast<unsigned long long>(bytes.size())) == 0
                   ? Verdict::Match
                   : Verdict::Mismatch;
    }

    // Earlier versions stored the shifted password.
    const QString plain = Decrypt(*stored);
    // An empty result from a value that is not blank means Decrypt hit an error. A blank value
    // decrypts to empty and then matches only an empty entry.
    if (plain.isEmpty() && !IsBlank(*stored)) return Verdict::Unreadable;
    return plain == typed ? Verdict::Match : Verdict::Mismatch;
}

void PasswordStore::ReplaceLegacy(const QString& proven) {
    const std::optional<QString> stored = ReadStoredValue();
    // Only a shifted value that decrypts to the proven text is replaced. A hash, an unreadable
    // value or a different password is left alone.
    if (!stored || stored->startsWith(kHashPrefix) || Decrypt(*stored) != proven) return;
    if (const std::optional<QString> hash = Hash(proven)) WritePasswordValue(*hash);
}

std::optional<QString> PasswordStore::Hash(const QString& password) {
    QByteArray bytes = Cp1252::encode(password);
    char hash[crypto_pwhash_STRBYTES];
    const int hashed =
        crypto_pwhash_str(hash, bytes.constData(), static_cast<unsigned long long>(bytes.size()),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE);
    // The encoded copy of the password is wiped whether or not hashing succeeded.
    sodium_memzero(bytes.data(), static_cast<size_t>(bytes.size()));
    if (hashed != 0) return std::nullopt;
    // The hash buffer holds a NUL-terminated ASCII string, which fromLatin1 reads up to the NUL.
    return QString::fromLatin1(hash);
}

void PasswordStore::WritePasswordValue(const QString& hash) {
    const HKEY key = m_registry.OpenKey(HKEY_LOCAL_MACHINE, KeyPath, KEY_SET_VALUE);
    m_registry.WriteText(key, kPasswordValue, hash);
    m_registry.CloseKey(key);
}

PasswordStore::StoreResult PasswordStore::StorePassword(const QString& password) {
    if (!IsStorable(password)) return StoreResult::NotStorable;
    // A blank password is hashed as the empty text, so later only an empty entry matches it.
    const std::optional<QString> hash = Hash(IsBlank(password) ? QString() : password);
    if (!hash) return StoreResult::Failed;

    // Cleared first so the check at the end sees only this call's writes. The password value is
    // written before the flag, and both writes are attempted.
    m_registry.failures().clear();
    WritePasswordValue(*hash);
    const HKEY key = m_registry.OpenKey(HKEY_CURRENT_USER, KeyPath, KEY_SET_VALUE);
    m_registry.WriteDword(key, kFlagValue, 1);
    m_registry.CloseKey(key);
    return m_registry.failures().isEmpty() ? StoreResult::Stored : StoreResult::Failed;
}

bool PasswordStore::ClearPassword() {
    // Both deletions are attempted even if the first fails, and a failure in either makes the
    // result false.
    m_registry.failures().clear();
    HKEY key = m_registry.OpenKey(HKEY_LOCAL_MACHINE, KeyPath, KEY_SET_VALUE);
    m_registry.DeleteValue(key, kPasswordValue);
    m_registry.CloseKey(key);
    key = m_registry.OpenKey(HKEY_CURRENT_USER, KeyPath, KEY_SET_VALUE);
    m_registry.DeleteValue(key, kFlagValue);
    m_registry.CloseKey(key);
    return m_registry.failures().isEmpty();
}

QString PasswordStore::DescribeFailures(const QString& headline) const {
    return m_registry.failures().describe(headline);
}
