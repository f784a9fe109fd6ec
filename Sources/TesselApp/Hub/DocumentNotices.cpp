/*
 * Carries out a pending offer to convert a sequence into an automation. The offer is taken out of
 * its notice, the sequence is looked up, the `Seq2Auto` function is run on it, and the output is
 * prepared for its layer, added to the document and loaded into the strip. A missing sequence or
 * output ends in an error message with the document's objects left as they were.
 */
#include "TesselApp/Document/DocumentNotices.h"

#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Pool/DocumentPool.h"
#include "TesselApp/Strips/DocumentStrips.h"

#include <TesselPluginAPI/Functions/TesselFunctionContext.h>
#include <TesselPluginAPI/Registries/TesselFunctionRegistry.h>

DocumentNotices::DocumentNotices(TesselDocument &document)
    : m_document(document)
{ }

DocumentNotices::~DocumentNotices() = default;

void DocumentNotices::confirmSeq2AutoOffer()
{
    if (!m_pendingSeq2AutoOffer.canConvert<Seq2AutoOffer>())
        return;
    const Seq2AutoOffer offer = m_pendingSeq2AutoOffer.value<Seq2AutoOffer>();
    // Cleared before any work, so the offer cannot be confirmed twice and does not linger after a
    // failure.
    setPendingSeq2AutoOffer(QVariant());

    // The offer holds an id, not the object, as the sequence may have been deleted since it was
    // made.
    const TesselObjectPtr sequence = m_document.objectIndex().value(offer.objectID);
    if (!sequence) {
        setErrorMessage(QStringLiteral("Couldn't convert \"") + offer.objectName
            + QStringLiteral("\" \u2014 it no longer exists."));
        return;
    }
    const FunctionPtr function = TesselFunctionRegistry::makeFunctionNamed(QStringLiteral("Seq2Auto"));
    if (!function)
        return;
    const auto context = std::make_shared<TesselBasicFunctionContext>();
    function->setContext(context);
    function->setInputObject(sequence, QStringLiteral("source"));
    function->perform();
    const TesselObjectPtr automation = function->output();
    if (!automation) {
        QString reason = QStringLiteral("no output produced");
        // The first reported error explains a failure best, then the first notice; the general
        // text remains when neither exists.
        if (!context->reportedErrors().isEmpty())
            reason = context->reportedErrors().first();
        else if (!context->reportedNotices().isEmpty())
            reason = context->reportedNotices().first();
        setErrorMessage(QStringLiteral("Couldn't convert \"") + offer.objectName + QStringLiteral("\": ") + reason);
        return;
    }

    DocumentStrips &strips = m_document.strips();
    // Stays empty when the strip or the layer has gone; the curve is then prepared without a layer
    // type.
    std::optional<QString> layerType;
    if (const Strip *strip = strips.strip(offer.stripID)) {
        for (const StripLayer &layer : strip->layers)
            if (layer.id == offer.layerID)
                layerType = layer.containerType;
    }
    // Done before the object joins the model, so the document takes in the finished curve.
    strips.prepareCurvePoints(automation, layerType, offer.stripID, true);

    m_document.model().objects().push_back(automation);
    m_document.pool().resetAfterStructuralEdit();
    // Adding the object registers no undo step, and the load below registers none when its strip
    // or layer has gone: without this the document would not count as edited and could close
    // without the new object.
    m_document.markEditedOutsideUndo();

    strips.loadObject(automation->uuid(), offer.stripID, offer.layerID);
}
