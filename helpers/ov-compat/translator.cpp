/*
 * Runs the texts of a request on detached worker threads that share one Batch, while the caller
 * waits for a bounded time. Workers claim texts by index and store results under the same index,
 * so output order does not depend on which finishes first. A second limit, the slots taken by
 * acquire and given back by release, spans all requests on the same Translator.
 */
#include "translator.hpp"

#include <memory>
#include <thread>

#include "client/detect.hpp"
#include "client/routing.hpp"
#include "config/config.hpp"
#include "util/text.hpp"

namespace compat_server {

namespace {

// What the workers of one request share; it outlives a request that gave up waiting.
struct Batch {
    // The texts, target and source are set before any worker starts and not changed afterwards, so
    // workers read them without the mutex.
    std::vector<std::string> texts;
    std::string target;
    std::optional<std::string> source;
    std::vector<std::optional<error::Result<client::Translation>>> results;
    // The next unclaimed index; like done and the results, workers touch it only under the mutex.
    std::size_t next = 0;
    // Counts finished texts, including those whose route returned an error.
    std::size_t done = 0;
    std::mutex mutex;
    std::condition_variable finished;
};

}  // namespace

Route default_route(std::chrono::milliseconds limit) {
    return [limit](std::string_view text, std::string_view to, std::optional<std::string_view> from) {
        auto routed = client::translate_auto(config::Config::load(), text, to, from, limit);
        if (!routed) return error::Result<client::Translation>(util::err(routed.error()));
        return error::Result<client::Translation>(std::move(routed->first));
    };
}

Translator::Translator(Route route, std::chrono::milliseconds limit, unsigned per_request, unsigned overall)
    : route_(std::move(route)), limit_(limit), per_request_(per_request), overall_(overall) {}

void Translator::acquire() {
    std::unique_lock lock(mutex_);
    freed_.wait(lock, [this] { return running_ < overall_; });
    ++running_;
}

void Translator::release() {
    {
        std::lock_guard lock(mutex_);
        --running_;
    }
    // One slot was freed, so waking one waiter is enough.
    freed_.notify_one();
}

Outcome Translator::translate(const std::vector<std::string>& texts, const std::string& target,
                              const std::optional<std::string>& source) {
    auto batch = std::make_shared<Batch>();
    batch->texts = texts;
    batch->target = target;
    batch->source = source;
    batch->results.resize(texts.size());

    auto work = [this, batch] {
        for (;;) {
            std::size_t index;
            {
                std::lock_guard lock(batch->mutex);
                if (batch->next == batch->texts.size()) return;
                index = batch->next++;
            }
            // Taken outside the batch's mutex, so waiting for a slot does not block the other
            // workers from storing results. That wait counts towards the request's limit.
            acquire();
            std::optional<std::string_view> from;
            if (batch->source) from = *batch->source;
            auto result = route_(batch->texts[index], batch->target, from);
            release();
            {
                std::lock_guard lock(batch->mutex);
                batch->results[index] = std::move(result);
                ++batch->done;
            }
            batch->finished.notify_all();
        }
    };
    // The workers are detached: a request that runs out of time answers at once, and its
    // translations end by themselves (each route is bounded too).
    std::size_t workers = std::min<std::size_t>(per_request_, texts.size());
    for (std::size_t i = 0; i < workers; ++i) std::thread(work).detach();

    Outcome outcome;
    {
        std::unique_lock lock(batch->mutex);
        // With no texts, no worker starts and 0 == 0 holds at once, giving an empty Done.
        if (!batch->finished.wait_for(lock, limit_, [&] { return batch->done == batch->texts.size(); })) {
            outcome.kind = Outcome::Kind::TimedOut;
            return outcome;
        }
    }
    // Every result is filled by now and no worker writes one again, so they are read without the
    // lock.
    std::uint64_t count = 0;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        auto& result = *batch->results[i];
        if (!result) {
            outcome.kind = Outcome::Kind::Failed;
            outcome.message = result.error().message();
            // One failure discards the translations already gathered: if the second of three texts
            // fails, the first is not returned.
            outcome.texts.clear();
            return outcome;
        }
        std::string reported;
        if (source) {
            reported = *source;
        } else if (!result->src.empty() && result->src != "auto") {
            reported = result->src;
        } else {
            reported = client::detect_lang(texts[i]);
        }
        if (reported.empty()) reported = "auto";
        outcome.texts.push_back({std::move(result->text), std::move(reported)});
        count += util::char_count(texts[i]);
    }
    // Reached only when every text succeeded, so failed or timed-out requests add nothing.
    characters_ += count;
    return outcome;
}

}  // namespace compat_server
