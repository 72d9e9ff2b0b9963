#include "host/page_bridge.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <vector>

#include "platform/machine/described_machine.h"
#include "tests/support/test_machine.h"

namespace vardle {
namespace {

// A core of one operation, "nest", which evaluates a text in its page and answers how deep
// it was called: a page that calls it again from that text nests the calls.
class NestingCore : public ScriptObject {
  public:
    explicit NestingCore(WebView* view) : view_(view) {}
    ScriptValue invoke(std::string_view name, const ScriptValue::Array&, bool& known) override {
        known = name == "nest";
        if (!known) return ScriptValue();
        ++depth;
        if (depth > deepest) deepest = depth;
        view_->evaluate("vardleCore.nest()");
        --depth;
        return ScriptValue(static_cast<int64_t>(depth));
    }
    bool isSelectorExcluded(std::string_view) const override { return false; }
    bool isKeyExcluded(std::string_view) const override { return false; }
    std::vector<std::string> scriptNames() const override { return {"nest"}; }

    static inline int depth = 0;
    static inline int deepest = 0;

  private:
    WebView* view_;
};

const PluginApi kNestingPlugin{
    kPluginApiVersion,
    [](const Platform*, WebView* view) -> ScriptObject* { return new NestingCore(view); },
    [](ScriptObject* core, WindowScriptObject* window) { window->setValue("vardleCore", core); },
    [](ScriptObject* core) { delete core; },
    [](ScriptObject*, Metrics*) {},
};

// Runs fn from the main loop, as the page's next request would come.
void later(std::function<void()> fn) {
    g_idle_add(
        [](gpointer data) {
            std::unique_ptr<std::function<void()>> go(static_cast<std::function<void()>*>(data));
            (*go)();
            return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(fn)));
}

struct Reply : BridgeReply {
    std::function<void(const Json&)> then;
    explicit Reply(std::function<void(const Json&)> t) : then(std::move(t)) {}
    void answer(int, const Json& body) override {
        later([then = then, body] { then(body); });
    }
};

// A page that answers every evaluation by calling the core again from inside it, as a page
// whose evaluated text calls the core does, and answers each evaluation once the call made
// in it has ended.
TEST(PageBridge, CallsNestedPastTheBoundAreRefusedAndTheRestUnwind) {
    testing::TempHome home;
    testing::RecordedEvents events;
    DescribedMachine machine(Json(Json::Object{}), home.path(), &events);
    PageBridge bridge(kNestingPlugin, machine, events);

    std::string page;
    bridge.request("open", Json(Json::Object{}),
                   std::make_shared<Reply>([&](const Json& r) { page = r["page"].asString(); }));
    gint64 until = g_get_monotonic_time() + 60 * G_USEC_PER_SEC;
    while (page.empty() && g_get_monotonic_time() < until) g_main_context_iteration(nullptr, TRUE);
    ASSERT_FALSE(page.empty());

    std::vector<int64_t> waiting;  // the evaluation each level's call waits in
    std::string refusal;
    bool done = false;
    std::function<void(size_t, const Json&)> react = [&](size_t level, const Json& reply) {
        if (reply.has("evaluate")) {
            waiting.push_back(reply["seq"].asInt());
            bridge.request(
                "call",
                Json(Json::Object{{"page", page}, {"object", "vardleCore"}, {"name", "nest"}}),
                std::make_shared<Reply>([&, level](const Json& r) { react(level + 1, r); }));
            return;
        }
        if (reply.has("error")) refusal = reply["error"].asString();
        if (level == 0) {
            done = true;
            return;
        }
        int64_t seq = waiting.back();
        waiting.pop_back();
        bridge.request("answer", Json(Json::Object{{"page", page}, {"seq", seq}, {"result", ""}}),
                       std::make_shared<Reply>([&, level](const Json& r) { react(level - 1, r); }));
    };
    NestingCore::deepest = 0;
    bridge.request("call",
                   Json(Json::Object{{"page", page}, {"object", "vardleCore"}, {"name", "nest"}}),
                   std::make_shared<Reply>([&](const Json& r) { react(0, r); }));
    while (!done && g_get_monotonic_time() < until) g_main_context_iteration(nullptr, TRUE);

    ASSERT_TRUE(done);
    EXPECT_EQ(NestingCore::deepest, PageBridge::kMaxNesting);
    EXPECT_EQ(refusal, "calls nested deeper than " + std::to_string(PageBridge::kMaxNesting));
    EXPECT_EQ(NestingCore::depth, 0);
    EXPECT_TRUE(waiting.empty());
}

}  // namespace
}  // namespace vardle
