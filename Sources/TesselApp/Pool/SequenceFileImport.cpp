#include "TesselApp/Document/DocumentNotices.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Document/TesselSequenceFile.h"
#include "TesselApp/Pool/DocumentPool.h"

#include <QtCore/QFileInfo>

std::optional<QString> DocumentPool::importSequenceFile(const QString &path)
{
    TesselObjectPtr read;
    try {
        read = TesselSequenceFile::read(path);
    } catch (const TesselSequenceFile::Refusal &refusal) {
        m_document.notices().setFunctionNotice(refusal.message());
        return std::nullopt;
    }
    // A fresh copy, so importing the same file twice never gives two objects one id.
    const TesselObjectPtr copy = read ? read->copy() : nullptr;
    if (!copy)
        return std::nullopt;
    const TCValue nameValue = copy->valueForKey(u"name");
    const QString name = nameValue.isText() ? nameValue.text() : QFileInfo(path).completeBaseName();
    // Set first: addGeneratedResult announces only when no notice is showing.
    m_document.notices().setFunctionNotice(QStringLiteral("Added \"") + name + QStringLiteral("\"."));
    addGeneratedResult(copy, QStringLiteral("Add Sequence File"), true);
    return copy->uuid();
}
