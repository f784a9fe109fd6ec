#pragma once

#include <QtCore/QString>
#include <QtCore/QStringView>

/// A new random identifier in canonical upper-case UUID text: "8-4-4-4-12" hexadecimal digits,
/// no braces ("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"), the form documents store for ids.
QString TCMakeIdentifier();

/// Whether `text` is an identifier in exactly the canonical form TCMakeIdentifier makes
/// (36 characters, hyphens at 8, 13, 18 and 23, upper-case hexadecimal digits elsewhere).
bool TCIsIdentifier(QStringView text);

/// The canonical form of a UUID written with lower-case digits and/or braces; empty when `text`
/// is no UUID. For ids that came from outside (scripts, hand-edited files).
QString TCCanonicalIdentifier(QStringView text);
