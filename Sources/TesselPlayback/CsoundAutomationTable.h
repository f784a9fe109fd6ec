#pragma once

#include <QtCore/QString>

#include <initializer_list>
#include <memory>
#include <vector>

/// The sampled values of a table, shared between copies: a table handed out again for an unchanged
/// curve costs one reference, however long the curve. Writing through a copy detaches it.
class CsoundTableValues
{
public:
    CsoundTableValues() = default;
    CsoundTableValues(std::vector<double> values)
        : m_values(std::make_shared<std::vector<double>>(std::move(values)))
    { }
    CsoundTableValues(std::initializer_list<double> values)
        : CsoundTableValues(std::vector<double>(values))
    { }

    const std::vector<double> &vector() const { return m_values ? *m_values : noValues(); }
    operator const std::vector<double> &() const { return vector(); }

    std::size_t size() const { return vector().size(); }
    bool empty() const { return vector().empty(); }
    const double *data() const { return vector().data(); }
    double operator[](std::size_t i) const { return vector()[i]; }
    double front() const { return vector().front(); }
    double back() const { return vector().back(); }
    std::vector<double>::const_iterator begin() const { return vector().begin(); }
    std::vector<double>::const_iterator end() const { return vector().end(); }

    /// The values to write, detached from every other copy first.
    std::vector<double> &mutableVector()
    {
        if (!m_values)
            m_values = std::make_shared<std::vector<double>>();
        else if (m_values.use_count() > 1)
            m_values = std::make_shared<std::vector<double>>(*m_values);
        return *m_values;
    }
    double &front() { return mutableVector().front(); }
    double &operator[](std::size_t i) { return mutableVector()[i]; }

    friend bool operator==(const CsoundTableValues &a, const CsoundTableValues &b)
    {
        return a.m_values == b.m_values || a.vector() == b.vector();
    }

private:
    static const std::vector<double> &noValues()
    {
        static const std::vector<double> none;
        return none;
    }
    std::shared_ptr<std::vector<double>> m_values;
};

/// One automation curve sampled once per Csound control period from `start` on, read by a generated
/// instrument into a global control variable the patch can use.
struct CsoundAutomationTable
{
    /// A unique, sanitised identifier part.
    QString name;
    /// Seconds on the document's time line at which the first value applies.
    double start = 0;
    CsoundTableValues values;

    QString variable() const { return QStringLiteral("gk_tessel_auto_") + name; }
    QString instrument() const { return QStringLiteral("tessel_auto_") + name; }
    friend bool operator==(const CsoundAutomationTable &, const CsoundAutomationTable &) = default;
};
