/*
 * Words the notice for objects whose lock refused an edit: one object is named, several are only
 * counted, an empty list leaves the present notice standing, and an equal text is not set again.
 */
#include "TesselApp/Inspector/DocumentInspector.h"

#include "TesselApp/Document/DocumentNotices.h"
#include "TesselApp/Document/ShownName.h"
#include "TesselApp/Document/TesselDocument.h"

void DocumentInspector::noticeLocked(const std::vector<const TesselObject *> &objects)
{
    if (objects.empty())
        return;
    QString notice;
    if (objects.size() == 1) {
        notice = u'"' + shownName(*objects.front()) + QStringLiteral("\" is locked.");
    } else {
        notice = QString::number(objects.size()) + QStringLiteral(" locked objects — nothing changed.");
    }
    if (m_document.notices().functionNotice() != notice)
        m_document.notices().setFunctionNotice(notice);
}
