/*
 * Passes tasks from a test to a polling client and brings the answers back, through one
 * mutex-guarded queue. forward() wraps a request as a JSON task with a fresh id, and hand_out()
 * registers the reply route, queues the task and sleeps until the answer arrives. Meanwhile the
 * poll handler pops the task and the reply handler stores the answer under the same id. One
 * condition variable wakes both held polls and waiting callers, so each wait checks its own
 * predicate.
 */
#include "fakes/fake_relay.hpp"

#include <sodium.h>

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>

namespace fakes {

namespace {

std::string to_base64(const std::string& bytes) {
    // The encoded length includes a terminating NUL, removed below: 3 bytes give 5, of which 4
    // characters remain.
    std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    out.pop_back();
    return out;
}

std::string from_base64(const std::string& text) {
    // Decoded data is never longer than its base64 text, so this size is enough; length then trims
    // it, for example from 4 to 3.
    std::string out(text.size(), '\0');
    std::size_t length = 0;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                          &length, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0)
        return "(not base64)";
    out.resize(length);
    return out;
}

}  // namespace

// Shared with the server's handlers, which may outlive the FakeRelay object by a moment.
struct FakeRelay::Queue {
    // Set before the handlers are registered and not changed afterwards, so authorized() can read
    // it without the mutex.
    std::string token;
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::string> tasks;
    std::map<std::string, Answer> answers;
    int next_id = 1;
    // For this and poll_answer, 0 means no override.
    int refusal = 0;
    int poll_answer = 0;
    bool stopping = false;

    bool authorized(const RecordedRequest& request) const {
        return request.header("Authorization") == "Bearer " + token;
    }
};

FakeRelay::FakeRelay(std::string token) : queue_(std::make_shared<Queue>()) {
    queue_->token = std::move(token);
    // The handlers capture this shared pointer and not the object, so the queue lives as long as
    // they do.
    auto queue = queue_;
    const std::string public_address = public_base();
    on("/v1/connect", [queue, public_address](const RecordedRequest& request) {
        std::lock_guard lock(queue->mutex);
        if (queue->refusal != 0) return Reply::with(queue->refusal, "{}");
        if (request.method != "POST" || !queue->authorized(request)) return Reply::with(401, R"({"error":"unauthorized"})");
        return Reply::with(200, nlohmann::json{{"public_base", public_address}}.dump());
    });
    on("/v1/next", [queue](const RecordedRequest& request) {
        if (!queue->authorized(request)) return Reply::with(401, "{}");
        std::unique_lock lock(queue->mutex);
        if (queue->poll_answer != 0) return Reply::with(queue->poll_answer, "");
        // The wait releases the mutex, letting hand_out() add a task. Waking with the queue still
        // empty, by timeout or on stopping, ends in 204.
        queue->changed.wait_for(lock, std::chrono::seconds(2), [&] { return queue->stopping || !queue->tasks.empty(); });
        if (queue->tasks.empty()) return Reply::with(204, "");
        auto task = std::move(queue->tasks.front());
        queue->tasks.pop_front();
        return Reply::with(200, std::move(task));
    });
}

FakeRelay::~FakeRelay() {
    std::lock_guard lock(queue_->mutex);
    // Wakes held polls at once, so they need not sit out their two seconds.
    queue_->stopping = true;
    queue_->changed.notify_all();
}

void FakeRelay::refuse_connections(int status) {
    std::lock_guard lock(queue_->mutex);
    queue_->refusal = status;
}

void FakeRelay::answer_polls_at_once(int status) {
    std::lock_guard lock(queue_->mutex);
    queue_->poll_answer = status;
}

std::optional<FakeRelay::Answer> FakeRelay::forward(std::string method, std::string path,
                                                    std::vector<std::pair<std::string, std::string>> headers,
                                                    std::string body, std::chrono::seconds limit) {
    std::string id;
    {
        std::lock_guard lock(queue_->mutex);
        id = "r" + std::to_string(queue_->next_id++);
    }
    nlohmann::json header_object = nlohmann::json::object();
    // A header name given twice keeps only its last value.
    for (auto& [name, value] : headers) header_object[name] = value;
    nlohmann::json task{{"id", id}, {"method", std::move(method)}, {"path", std::move(path)}, {"headers", header_object},
                        {"body", to_base64(body)}};
    return hand_out(task.dump(), id, limit);
}

std::optional<FakeRelay::Answer> FakeRelay::hand_out(std::string task, const std::string& id, std::chrono::seconds limit) {
    auto queue = queue_;
    if (!id.empty()) {
        // The route has to exist before the task is queued, since a client could reply as soon as
        // a poll hands the task out.
        on("/v1/reply/" + id, [queue, id](const RecordedRequest& request) {
            if (request.method != "POST" || !queue->authorized(request)) return Reply::with(401, "{}");
            auto reply = nlohmann::json::parse(request.body, nullptr, false);
            if (!reply.is_object() || !reply.contains("status") || !reply["status"].is_number_integer())
                return Reply::with(400, "{}");
            std::lock_guard lock(queue->mutex);
            queue->answers[id] = Answer{reply["status"].get<int>(), reply.value("headers", nlohmann::json::object()),
                                        from_base64(reply.value("body", ""))};
            queue->changed.notify_all();
            return Reply::with(200, "{}");
        });
    }
    std::unique_lock lock(queue_->mutex);
    queue_->tasks.push_back(std::move(task));
    queue_->changed.notify_all();
    if (id.empty()) return std::nullopt;
    // A timeout does not withdraw the task: a later poll can still receive it. Answers stay in the
    // map, so reusing an id would find the earlier one immediately.
    if (!queue_->changed.wait_for(lock, limit, [&] { return queue_->answers.contains(id); })) return std::nullopt;
    return queue_->answers[id];
}

}  // namespace fakes
