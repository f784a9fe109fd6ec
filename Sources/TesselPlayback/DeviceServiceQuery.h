#pragma once

#include <QtCore/QFuture>
#include <QtCore/QPromise>

#include <memory>
#include <thread>
#include <type_traits>
#include <utility>

/// Runs a question to the audio or MIDI service on a thread of its own that nothing waits for, not
/// even the end of the process: JACK's library holds a question to a server that took the connection
/// and never answers for ever, and with it the lock every other open and close of a client takes.
/// The shared thread pool would keep such a thread and wait for it when the application quits.
template <typename Question> auto askDeviceService(Question question) -> QFuture<std::invoke_result_t<Question>>
{
    using Answer = std::invoke_result_t<Question>;
    auto promise = std::make_shared<QPromise<Answer>>();
    QFuture<Answer> future = promise->future();
    promise->start();
    std::thread([promise, question = std::move(question)]() mutable {
        promise->addResult(question());
        promise->finish();
    }).detach();
    return future;
}
