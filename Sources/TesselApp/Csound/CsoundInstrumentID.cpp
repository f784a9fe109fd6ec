/*
 * Converts an instrument identity from and to a stored value, with digit texts and integers
 * meeting in the same number form.
 */
#include "TesselApp/Csound/CsoundInstrumentID.h"

std::optional<CsoundInstrumentID> CsoundInstrumentID::fromValue(const TCValue &value)
{
    if (value.isInteger() && !value.isUnsignedInteger())
        return number(value.integerValue());
    if (!value.isText() || value.textView().isEmpty())
        return std::nullopt;
    const QString text = value.text();
    bool allDigits = true;
    for (const QChar c : text)
        allDigits = allDigits && c >= u'0' && c <= u'9';
    if (allDigits) {
        bool ok = false;
        const qint64 parsed = text.toLongLong(&ok);
        // "007" becomes number 7; "0" or digits beyond 64 bits fall through and become names.
        if (ok && parsed > 0)
            return number(parsed);
    }
    return name(text);
}

TCValue CsoundInstrumentID::toValue() const
{
    if (isNumber())
        return TCValue(static_cast<long long>(numberValue()));
    return TCValue(nameValue());
}
