#pragma once

#include <QtCore/QStringList>
#include <QtCore/QTextStream>

/// The test driver: runs one registered function on sequence files.
/// tessel-fn NAME [--param k=v]... [--in purpose=seq.xml]... [--out result.xml] [--file P] [--dir P]
/// Reports go to `out` as "error: …", "notice: …" and progress lines, in the order reported.
/// Answers 0 after a run without errors, 1 after errors, 2 for a usage or file fault.
int TesselFnRun(const QStringList &arguments, QTextStream &out, QTextStream &err);
