#pragma once

#include <QByteArray>
#include <QString>

// Replaces a file's whole content in one step: the bytes go to a new file beside it, reach the
// disk, and the new file is renamed over the old one, so that the file is never missing nor
// half written, even when the machine stops in between. An existing file keeps its permissions;
// a linked file is replaced where it lives and the link stays. false with *error when the file
// keeps its old content (or stays missing).
bool WriteFileAtomically(const QString& path, const QByteArray& bytes, QString* error);
