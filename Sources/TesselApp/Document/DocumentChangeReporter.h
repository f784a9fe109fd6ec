#pragma once

#include <memory>

/// The platform's change count: "a change was done on the first open document". The document
/// controller installs the process-wide reporter; without one, reports go nowhere.
class DocumentChangeReporter
{
public:
    virtual ~DocumentChangeReporter() = default;
    virtual void reportChangeDoneOnFirstOpenDocument() = 0;

    static void install(std::shared_ptr<DocumentChangeReporter> reporter);
    static std::shared_ptr<DocumentChangeReporter> installed();
};
