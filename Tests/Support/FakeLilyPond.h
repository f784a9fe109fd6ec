#pragma once

// Test-only: a scripted lilypond as the one program the toolchain finds, for suites that link the
// application model.

#include <TesselApp/Shell/LilyPondToolchain.h>

#include <QtCore/QByteArray>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

namespace TesselTest {

/// Writes "<folder>/bin/lilypond": a shell script that puts its "--output=" base in $out and then
/// runs `body`; makes it the toolchain's only place and refreshes. Answers whether it was found.
inline bool installFakeLilyPond(const QString &folder, const QByteArray &body)
{
    const QString path = QDir(folder).filePath(QStringLiteral("bin/lilypond"));
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    file.write(
        "#!/bin/sh\nfor a in \"$@\"; do case \"$a\" in --output=*) out=\"${a#--output=}\";; esac; done\n" + body);
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    LilyPondToolchain::setSearchPlacesForTesting(
        LilyPondToolchain::SearchPlaces{{path}, {}, QStringLiteral("/bin/false")});
    return LilyPondToolchain::refresh() == path;
}

} // namespace TesselTest
