#pragma once

#include <QString>

// The names of junk files the disk cleaner looks for: temporary files, backup copies, setup
// leftovers, check-disk fragments and the like, as one list for MatchSpec. Fixed; the seventh
// element is empty.
inline const QString JunkFilePatterns = QStringLiteral(
    "*.tmp;mscreate.dir;*.$$$;*.gid;*.shd;*.---;;*.001;*.002;*.~mp;~MSSETUP.T;~$*.DOC;*.wbk;*.~;"
    "~.*;~*.*;*.old;*.bkp;*.diz;*.syd;*.$*;*.fts;*.dmp;*.chk;*.bad;winzip.log;rbbad.cab;ff*.tmp;"
    "fff*.tmp?");
