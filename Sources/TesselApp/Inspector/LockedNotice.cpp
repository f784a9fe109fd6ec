#include "TesselApp/Inspector/DocumentInspector.h"

#include "TesselApp/Document/DocumentNotices.h"
#include "TesselApp/Document/TesselDocument.h"

void DocumentInspector::noticeLocked(const std::vector<const TesselObject *> &objects)
{
    if (objects.empty())
        return;
    QString notice;
    if (objects.size() == 1) {
        const TCValue name = objects.front()->valueForKey(u"name");
        notice = u'"' + (name.isText() ? name.text() : QStringLiteral("Object")) + QStringLiteral("\" is locked.");
    } else {
        notice = QString::number(objects.size()) + QStringLiteral(" locked objects — nothing changed.");
    }
    if (m_document.notices().functionNotice() != notice)
        m_document.notices().setFunctionNotice(notice);
}
