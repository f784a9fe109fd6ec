#pragma once

#include "TesselApp/Shell/TesselVersion.h"

#include <QtCore/QUrl>

/// The maker's page of tutorial videos: the pre-release page for versions with a "-".
namespace VideoTutorialsLink {
QUrl publicURL();
QUrl betaURL();
QUrl url(const TesselVersionRecord &record = TesselVersionRecord::running());
} // namespace VideoTutorialsLink
