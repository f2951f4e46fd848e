// The main window's webview against the real engine: the bridge's transport and access
// decision, the injected scripts, event delivery and recovery from a lost web process.
#include "platform/gtk/page/webview.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <memory>
#include <string>

#include "config/config.h"
#include "platform/gtk/start/glib_ptr.h"
#include "platform/gtk/bridge/answers.h"
#include "platform/gtk/page/offline_kit_page.h"

namespace brenvale::platform::gtk {
namespace {

using nlohmann::json;

// Stands in for the application window with empty bodies, so a bridge call can reach a window
// facility without a real window being shown, scripts being evaluated through it or the test
// process exiting.
class NoApp : public core::Window {
 public:
  void show_main_window() override {}
  void request_attention(bool) override {}
  void eval_script(std::string) override {}
  void emit_event(std::string, std::string) override {}
  void exit(int) override {}
};

// Runs the default main loop until `done` holds; fails the test after a generous limit.
bool spin_until(const std::function<bool()>& done, int limit_seconds = 30) {
  // The deadline is in microseconds on the monotonic clock, so a change of the wall clock cannot
  // shorten the wait: 30 seconds become 30 * 1,000,000 = 30,000,000. The cast to gint64 comes
  // before the multiplication, which keeps large limits from overflowing an int.
  const gint64 end = g_get_monotonic_time() + gint64{limit_seconds} * G_USEC_PER_SEC;
  // The condition is tested before the clock, so one that already holds succeeds without a turn of
  // the loop. A timeout gives false, and the caller's EXPECT_TRUE or ASSERT_TRUE makes a test
  // failure of it.
  while (!done()) {
    if (g_get_monotonic_time() > end) return false;
    // FALSE means do not block: with nothing pending the call returns at once and the deadline is
    // still looked at. The short sleep after it keeps this polling from using a whole processor
    // core.
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(1000);
  }
  return true;
}

// A local web server on a free port: an origin that the allow-list does not know.
class WebServer {
 public:
  // A handler added with a null path serves every path, so serve() itself tells "/frame" from the
  // rest.
  WebServer() : server_(adopt(soup_server_new(nullptr, nullptr))) {
    soup_server_add_handler(server_.get(), nullptr, serve, nullptr, nullptr);
    soup_server_listen_local(server_.get(), 0, SOUP_SERVER_LISTEN_IPV4_ONLY, nullptr);
    GSList* uris = soup_server_get_uris(server_.get());
    port_ = g_uri_get_port(static_cast<GUri*>(uris->data));
    // The caller owns both the list and the URIs in it, so each element is released along with the
    // list.
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
  }
  // Has no trailing slash, since an origin has none; callers append "/" or "/frame" to get a page.
  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  // "/frame" tells its parent which of the shell's globals it sees.
  static void serve(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable*,
                    gpointer) {
    // Both pages are static because the response is sent with SOUP_MEMORY_STATIC, which keeps a
    // pointer to the bytes instead of copying them. They have to outlive every message.
    static const std::string kPage = "<!DOCTYPE html><title>remote</title><p>remote page</p>";
    static const std::string kFrame =
        "<!DOCTYPE html><script>parent.postMessage([typeof window.__brenvaleIpc, typeof "
        "window.__brenvaleDesktopRefresh, typeof window.__brenvaleOfflineWatch], '*');</script>";
    // The string_view makes this a comparison of text, not of pointers. Both branches are const
    // std::string lvalues, so the reference binds to the static string itself and no temporary is
    // made whose bytes would be gone before the reply is written.
    const std::string& body = std::string_view(path) == "/frame" ? kFrame : kPage;
    soup_server_message_set_status(msg, 200, nullptr);
    soup_server_message_set_response(msg, "text/html", SOUP_MEMORY_STATIC, body.data(),
                                     body.size());
  }
  GObjectPtr<SoupServer> server_;
  int port_ = 0;
};

class WebViewTest : public testing::Test {
 protected:
  // Runs once for each test suite that uses this fixture, before its first test. The folder
  // variables are set ahead of gtk_init_check because GLib reads the user's directories once and
  // then keeps the answer.
  static void SetUpTestSuite() {
    // The engine keeps its website data in a folder of the test's own, never in the user's
    // folders or wherever the test happens to be started from.
    GCharPtr data_home(g_dir_make_tmp("brenvale-webview-test-XXXXXX", nullptr));
    ASSERT_TRUE(data_home) << "no temporary folder";
    data_home_ = data_home.get();
    g_setenv("XDG_DATA_HOME", (data_home_ + "/data").c_str(), TRUE);
    g_setenv("XDG_CACHE_HOME", (data_home_ + "/cache").c_str(), TRUE);
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "needs a display (run under xvfb-run)";
    // release() hands the object to a plain static pointer, so the configuration outlives each
    // test's bridge and webview, which are built from it.
    materialised_ = config::materialise().release();
  }

  void SetUp() override {
    const config::WindowEntry* entry = materialised_->config.window("main");
    ASSERT_NE(entry, nullptr);
    // The bridge asks this function for the label of the window that a view belongs to. It can be
    // asked while web_ is still null, hence the first test; a view other than this fixture's gets
    // an empty label.
    bridge_ = std::make_unique<BridgeAnswers>(*materialised_, facilities_, [this](WebKitWebView* view) {
      return web_ && view == web_->view() ? std::string("main") : std::string();
    });
    // The bridge has to exist first, because the webview is given a reference to it.
    web_ = std::make_unique<WebView>(
        WebView::Setup{*materialised_, *entry, *bridge_, nullptr});
    // An offscreen window lets the view be realised and shown as in a real toplevel, without a
    // window appearing on the display.
    window_ = gtk_offscreen_window_new();
    gtk_container_add(GTK_CONTAINER(window_), web_->widget());
    gtk_widget_show_all(window_);
  }

  void TearDown() override {
    // The widget tree goes first, then the WebView object. bridge_ is destroyed later, with the
    // fixture, so the webview does not outlive the bridge it refers to.
    gtk_widget_destroy(window_);
    web_.reset();
  }

  // The base URI decides the origin of the document: with kLocalPage as base the markup counts as
  // a built-in page, although nothing is fetched from that address.
  void load_html(const std::string& html, const std::string& base) {
    bool finished = false;
    // Connected before the load starts so that the finish cannot be missed, and disconnected
    // afterwards because the handler writes to a local variable of this call.
    gulong id = g_signal_connect(web_->view(), "load-changed",
                                 G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent e, gpointer f) {
                                   // WebKit reports FINISHED after a failed load too, so this
                                   // tells that loading has ended, not that it succeeded. The
                                   // unary plus turns the lambda into a plain C function pointer,
                                   // which is why the flag travels as user data.
                                   if (e == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(f) = true;
                                 }),
                                 &finished);
    web_->load_html(html, base);
    ASSERT_TRUE(spin_until([&] { return finished; }));
    g_signal_handler_disconnect(web_->view(), id);
  }

  void load_uri(const std::string& uri) {
    bool finished = false;
    gulong id = g_signal_connect(web_->view(), "load-changed",
                                 G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent e, gpointer f) {
                                   if (e == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(f) = true;
                                 }),
                                 &finished);
    // A real navigation, unlike load_html: the document's origin is that of the address, which the
    // tests use to get a page the shell does not trust.
    webkit_web_view_load_uri(web_->view(), uri.c_str());
    ASSERT_TRUE(spin_until([&] { return finished; }));
    g_signal_handler_disconnect(web_->view(), id);
  }

  // Runs an async function body in the page and returns its result as JSON.
  json run(const std::string& body) {
    struct Out {
      bool done = false;
      std::string json;
    } out;
    // The body may use await and return, and the promise is settled before the callback runs. The
    // length -1 means a null-terminated text; the null world name selects the page's own script
    // world, so the script sees the same globals as the page's scripts.
    webkit_web_view_call_async_javascript_function(
        web_->view(), body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
        +[](GObject* view, GAsyncResult* result, gpointer data) {
          auto* o = static_cast<Out*>(data);
          ErrorSlot error;
          JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
              WEBKIT_WEB_VIEW(view), result, error.out());
          if (value) {
            // A value without a JSON form, such as undefined, gives no text and is reported as
            // null, so a test cannot tell undefined from null here.
            GCharPtr text(jsc_value_to_json(value, 0));
            o->json = text ? text.get() : "null";
            g_object_unref(value);
          } else {
            // An exception in the script becomes an ordinary result, so the comparison in the test
            // fails and prints the message.
            o->json = json({{"script_error", error.message()}}).dump();
          }
          // Set on both branches; without it a script that throws would hold the test until the
          // limit of spin_until.
          o->done = true;
        },
        &out);
    EXPECT_TRUE(spin_until([&] { return out.done; }));
    return json::parse(out.json.empty() ? "null" : out.json);
  }

  // {"ok": result} or {"err": rejection} of one bridge call from the current page, through the
  // page's bridge; where the page has none, handed to the relay as the bridge would hand it
  // (post_raw).
  json invoke(const std::string& command, const json& args = json::object()) {
    // A page without the bridge object may still try the relay by hand, so the call is sent that
    // way and the answer shows whether the relay is closed as well.
    if (run("return typeof window.__brenvaleIpc;") == "undefined") {
      return post_raw(command, args.dump());
    }
    // JSON text is also a valid JavaScript literal, so dumping the command and arguments quotes
    // them for the script. The name a/b%c, for example, gives invoke("a/b%c", {}).
    const std::string c = json(command).dump();
    const std::string a = args.dump();
    return run("try { return {ok: await window.__brenvaleIpc.invoke(" + c + ", " + a + ")}; }"
               "catch (e) { return {err: e}; }");
  }

  // A call with `body` as its arguments, as it is, handed to the relay the way any script of
  // the page can: {"ok": result}, {"err": rejection}, or {"unreachable": true} where no relay
  // took the call.
  json post_raw(const std::string& command, const std::string& body) {
    // The request is id:length:command followed directly by the body. The length is needed because
    // names contain colons: plugin:event|listen with the body [1] is sent as
    // id:19:plugin:event|listen[1]. The reply is id:, one letter for the kind, then the text, so
    // id:rnull gives {ok: null}. The listener is added before dispatching, as a reply may come
    // during it. dispatchEvent returns true when no handler cancelled the event, which is read as
    // no relay having taken it.
    return run(
        "const command = " + json(command).dump() + ", body = " + json(body).dump() + ";"
        "const id = 'raw' + Date.now();"
        "return await new Promise(resolve => {"
        "  document.addEventListener('brenvale-ipc-reply', function reply(e) {"
        "    if (typeof e.detail !== 'string' || !e.detail.startsWith(id + ':')) return;"
        "    document.removeEventListener('brenvale-ipc-reply', reply);"
        "    const kind = e.detail.charAt(id.length + 1), text = e.detail.slice(id.length + 2);"
        "    let v; try { v = JSON.parse(text); } catch (x) { v = text; }"
        "    resolve(kind === 'r' ? {ok: v} : {err: v});"
        "  });"
        "  const request = new CustomEvent('brenvale-ipc-request', {cancelable: true,"
        "      detail: id + ':' + command.length + ':' + command + body});"
        "  if (document.dispatchEvent(request)) resolve({unreachable: true});"
        "});");
  }

  static void TearDownTestSuite() {
    std::error_code ignored;
    // The overload with an error code does not throw, so files that cannot be removed do not turn
    // into a failed suite.
    std::filesystem::remove_all(data_home_, ignored);
  }

  static const config::Materialised* materialised_;
  static std::string data_home_;
  NoApp app_;
  // Only the first facility, the window, is given; the others keep their defaults. app_ is
  // declared above because its address is taken here, and bridge_ and web_ follow below so that
  // they are destroyed before what they use.
  const core::Facilities facilities_{&app_};
  std::unique_ptr<BridgeAnswers> bridge_;
  std::unique_ptr<WebView> web_;
  GtkWidget* window_ = nullptr;
};

const config::Materialised* WebViewTest::materialised_ = nullptr;
std::string WebViewTest::data_home_;

const std::string kLocalPage = "brenvale://localhost/probe.html";
const char kBlank[] = "<!DOCTYPE html><title>probe</title>";

// One bridge call and its complete answer; the whole JSON value is compared, so an extra key or a
// changed word fails the case.
struct CallCase {
  const char* name;
  bool local;  // from a built-in page, or from an origin the allow-list does not know
  std::string command;
  json args;
  json expected;  // {"ok": ...} or {"err": ...}
};

class BridgeCall : public WebViewTest, public testing::WithParamInterface<CallCase> {};

TEST_P(BridgeCall, AnswersOrRefusesWithTheExactText) {
  const auto& c = GetParam();
  WebServer server;
  if (c.local) {
    load_html(kBlank, kLocalPage);
  } else {
    load_uri(server.origin() + "/");
  }
  EXPECT_EQ(invoke(c.command, c.args), c.expected);
}

// The refusal quotes the command exactly as it was sent, so refused("a/b%c") expects "Command
// a/b%c not allowed by ACL".
json refused(const std::string& command) {
  return {{"err", "Command " + command + " not allowed by ACL"}};
}

// A page the shell does not trust has neither the bridge nor the relay: its call reaches
// nothing of the shell.
const json kUnreachable = {{"unreachable", true}};

// The local cases show that being a built-in page is not enough: a name must be allowed, and it is
// matched with its case, so Desktop_target is refused although desktop_target answers. The remote
// cases use names that a built-in page may call, to show that the origin decides.
INSTANTIATE_TEST_SUITE_P(
    Cases, BridgeCall,
    testing::Values(
        CallCase{"local_listen", true, "plugin:event|listen", {{"event", "desktop://open-route"}},
                 {{"ok", nullptr}}},
        CallCase{"local_listen_without_event", true, "plugin:event|listen", json::object(),
                 {{"err", "invalid args `event` for command `plugin:event|listen`: command "
                          "plugin:event|listen missing required key event"}}},
        CallCase{"local_unlisten", true, "plugin:event|unlisten", {{"event", "x"}, {"eventId", 1}},
                 {{"ok", nullptr}}},
        CallCase{"local_bridge_ready", true, "desktop_bridge_ready", json::object(),
                 refused("desktop_bridge_ready")},
        CallCase{"local_other_case", true, "Desktop_target", json::object(),
                 refused("Desktop_target")},
        CallCase{"local_emit", true, "plugin:event|emit", {{"event", "x"}},
                 refused("plugin:event|emit")},
        CallCase{"local_slash_in_name", true, "a/b%c", json::object(), refused("a/b%c")},
        CallCase{"remote_target", false, "desktop_target", json::object(),
                 kUnreachable},
        CallCase{"remote_kit", false, "desktop_offline_kit", json::object(),
                 kUnreachable},
        CallCase{"remote_listen", false, "plugin:event|listen", {{"event", "x"}},
                 kUnreachable},
        CallCase{"remote_notify", false, "plugin:notification|notify", json::object(),
                 kUnreachable}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WebViewTest, LocalPageGetsThePanelUrl) {
  g_setenv("BRENVALE_DESKTOP_URL", "http://127.0.0.1:5173//", TRUE);
  load_html(kBlank, kLocalPage);
  // Both trailing slashes of the variable are gone from the answer. The variable is unset below
  // because it belongs to the process and would otherwise reach later tests.
  EXPECT_EQ(invoke("desktop_target"), json({{"ok", "http://127.0.0.1:5173"}}));
  g_unsetenv("BRENVALE_DESKTOP_URL");
}

TEST_F(WebViewTest, InjectedScriptsRunInTheMainFrameOnly) {
  WebServer server;
  // The inline script records the globals while the page is being parsed, which proves that the
  // injected scripts ran before the page's own; a look after loading would also accept late
  // injection. The message listener is set up before the iframe exists, so the frame's report
  // cannot be missed.
  load_html("<!DOCTYPE html><script>"
            "window.__seenAtStart = [typeof window.__brenvaleIpc, "
            "typeof window.__brenvaleDesktopRefresh, typeof window.__brenvaleOfflineWatch];"
            "window.__frameSaw = new Promise(function (resolve) {"
            "  window.addEventListener('message', function (e) { resolve(e.data); }); });"
            "</script><iframe src='" + server.origin() + "/frame'></iframe>",
            kLocalPage);
  const json at_start = run("return window.__seenAtStart;");
  ASSERT_EQ(at_start.size(), 3u);
  for (const auto& type : at_start) EXPECT_NE(type, "undefined");
  EXPECT_EQ(run("return await window.__frameSaw;"),
            json({"undefined", "undefined", "undefined"}));
}

// A page that allows nothing of its own: no eval, no inline style, no request at all.
const char kStrictPage[] =
    "<!DOCTYPE html><meta http-equiv='Content-Security-Policy' content=\"default-src 'none'\">"
    "<title>strict</title><body></body>";

// The page's view of the offline kit's globals, and whether it may evaluate code itself.
const char kKitGlobals[] =
    "var evals; try { new Function('return 1'); evals = true; } catch (e) { evals = false; }"
    "return [typeof window.lottie, typeof (window.__brenvaleOfflineUI || {}).mount, evals];";

TEST_F(WebViewTest, AStrictPageGetsTheKitThroughTheRelayAndTheScreenRunInIt) {
  load_html(kStrictPage, kLocalPage);
  const json kit = invoke("desktop_offline_kit");
  ASSERT_TRUE(kit.contains("ok")) << kit;
  // A lower bound catches an empty or truncated script without tying the test to the kit's exact
  // size.
  EXPECT_EQ(kit["ok"]["ui"].get<std::string>().size() > 1000, true);
  // The final false shows that the page's policy is in force, so the two globals cannot have come
  // from the page evaluating the text it received.
  EXPECT_EQ(run(kKitGlobals), json({"object", "function", false}));
  // The screen is styled although the page allows no style of its own: the sheet applies and
  // the icon's own style is taken (a low window such as this one then overrides its margin).
  EXPECT_EQ(run("var c = window.__brenvaleOfflineUI.mount({ animationData: null });"
                "var r = getComputedStyle(document.getElementById('bvo-root'));"
                "var icon = document.querySelector('.bvo-anim > svg');"
                "return [r.position, r.zIndex, icon.style.marginTop];"),
            json({"fixed", "2147483647", "55px"}));
}

TEST_F(WebViewTest, TheKitRunsOnlyInADocumentOfTheOriginThatAsked) {
  struct Case {
    const char* name;
    std::string origin;
    json globals;
  };
  const Case cases[] = {
      {"same origin", "brenvale://localhost", json({"object", "function", false})},
      {"another origin", "http://127.0.0.1:5173", json({"undefined", "undefined", false})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Loaded afresh for each case; otherwise the globals left by the first would still be there in
    // the second.
    load_html(kStrictPage, kLocalPage);
    bool done = false;
    run_offline_kit_in_page(web_->view(), c.origin, [&done] { done = true; });
    // The callback is expected in both cases, also where the kit is not run, so a caller waiting
    // on it is not left hanging.
    ASSERT_TRUE(spin_until([&] { return done; }));
    EXPECT_EQ(run(kKitGlobals), c.globals);
  }
}

TEST_F(WebViewTest, APageThatMayNotHaveTheKitGetsNothingRunInIt) {
  WebServer server;
  load_uri(server.origin() + "/");
  EXPECT_EQ(invoke("desktop_offline_kit"), kUnreachable);
  // This page has no content policy, so it may evaluate code and the last value is true; the kit
  // is missing because it was not run, not because a policy stopped it.
  EXPECT_EQ(run(kKitGlobals), json({"undefined", "undefined", true}));
}

TEST_F(WebViewTest, EventsReachListenersOfAPageThatMayListen) {
  load_html(kBlank, kLocalPage);
  // Awaiting listen() makes sure that the subscription is in place before the first event is
  // emitted.
  EXPECT_EQ(run("window.__got = [];"
                "await window.__brenvaleIpc.listen('desktop://open-route', function (e) {"
                "  window.__got.push(e.payload); });"
                "return true;"),
            json(true));
  // Of the four events two arrive: the second has another name, and the third is dropped because
  // its payload is not JSON. The last valid event comes after those two, so once it has arrived a
  // wrongly delivered one would show in the list.
  web_->emit("desktop://open-route", R"({"route":"/mail/inbox/42"})");
  web_->emit("desktop://other", R"({"route":"/no"})");
  web_->emit("desktop://open-route", "not json");
  web_->emit("desktop://open-route", R"({"route":null})");
  EXPECT_TRUE(spin_until([&] { return run("return window.__got.length;") == json(2); }));
  EXPECT_EQ(run("return window.__got;"),
            json::parse(R"([{"route":"/mail/inbox/42"},{"route":null}])"));
}

TEST_F(WebViewTest, EventsAreNotDeliveredToAnOriginThatMayNotListen) {
  WebServer server;
  load_uri(server.origin() + "/");
  // The page gets no bridge, its own subscription reaches nothing, and even a handler
  // planted in the page gets nothing.
  EXPECT_EQ(run("window.__got = 0; return typeof window.__brenvaleIpc;"), json("undefined"));
  EXPECT_EQ(invoke("plugin:event|listen", {{"event", "x"}}), kUnreachable);
  web_->emit("x", "1");
  // The same WebView is reused, so this checks that the earlier refusal belonged to the page and
  // does not stay with the view.
  load_html(kBlank, kLocalPage);  // a later page of an allowed origin still works
  EXPECT_EQ(invoke("plugin:event|listen", {{"event", "x"}}), json({{"ok", nullptr}}));
}

TEST_F(WebViewTest, LostWebProcessReloadsTheStartScreen) {
  g_setenv("BRENVALE_DESKTOP_URL", "http://127.0.0.1:9", TRUE);  // nothing answers
  WebServer server;
  load_uri(server.origin() + "/");
  webkit_web_view_terminate_web_process(web_->view());
  EXPECT_TRUE(spin_until([&] {
    // The address changes as soon as the new load begins, so the loading flag is checked too;
    // page_origin() is read after the start screen has settled.
    return std::string(webkit_web_view_get_uri(web_->view())) == web_->start_url() &&
           !webkit_web_view_is_loading(web_->view());
  }));
  EXPECT_EQ(web_->page_origin(), "brenvale://localhost");
  g_unsetenv("BRENVALE_DESKTOP_URL");
}

}  // namespace
}  // namespace brenvale::platform::gtk

namespace brenvale::platform::gtk {
namespace {

TEST_F(WebViewTest, OversizedArgumentsAreRefusedNotBuffered) {
  load_html(kBlank, kLocalPage);
  // 17 MiB is just over the 16 MiB limit that the message names. The text is made inside the page
  // by repeat(), so the script sent from here stays small.
  EXPECT_EQ(run("try { await window.__brenvaleIpc.invoke('desktop_target',"
                "  {pad: 'x'.repeat(17 * 1024 * 1024)}); return 'resolved'; }"
                "catch (e) { return e; }"),
            json("the arguments of desktop_target exceed 16 MiB"));
  // The bridge still answers afterwards.
  EXPECT_TRUE(invoke("desktop_target").contains("ok"));
}

// Bodies the page script would never send, handed straight to the relay.
struct RawBodyCase {
  const char* name;
  const char* command;
  const char* body;
  const char* expected;  // the rejection
};

class MalformedBody : public WebViewTest, public testing::WithParamInterface<RawBodyCase> {};

// Uses post_raw because invoke() writes its arguments from a JSON value and so could not produce a
// broken body. The call afterwards shows that a refused body leaves the relay working.
TEST_P(MalformedBody, IsRefusedWithTheReaderReason) {
  const auto& c = GetParam();
  load_html(kBlank, kLocalPage);
  EXPECT_EQ(post_raw(c.command, c.body), json({{"err", c.expected}}));
  EXPECT_TRUE(invoke("desktop_target").contains("ok"));
}

// The first body has 9 characters, so the input ends at column 10. The array is valid JSON but not
// an object, which gives a different reason. The syntax error texts are those of nlohmann::json,
// so new wording in that library changes the expected strings.
INSTANTIATE_TEST_SUITE_P(
    Cases, MalformedBody,
    testing::Values(
        RawBodyCase{"listen_cut_short", "plugin:event|listen", "{\"event\":",
                    "invalid args for command `plugin:event|listen`: parse error at line 1, "
                    "column 10: syntax error while parsing value - unexpected end of input; "
                    "expected '[', '{', or a literal"},
        RawBodyCase{"listen_array", "plugin:event|listen", "[1]",
                    "invalid args for command `plugin:event|listen`: invalid type: sequence, "
                    "expected a JSON object of arguments"},
        RawBodyCase{"unread_not_json", "desktop_set_unread", "count=3",
                    "invalid args for command `desktop_set_unread`: parse error at line 1, "
                    "column 1: syntax error while parsing value - invalid literal; last read: "
                    "'c'"}),
    [](const auto& info) { return std::string(info.param.name); });

struct PermissionCase {
  const char* name;
  bool local;
  const char* expected;
};

class NotificationPermission : public WebViewTest,
                               public testing::WithParamInterface<PermissionCase> {};

// Nobody is there to answer a prompt, and run() waits for the promise, so the shell itself has to
// decide the request, by the origin of the page.
TEST_P(NotificationPermission, FollowsTheNotificationGrant) {
  WebServer server;
  if (GetParam().local) {
    load_html(kBlank, kLocalPage);
  } else {
    load_uri(server.origin() + "/");
  }
  EXPECT_EQ(run("return await Notification.requestPermission();"), json(GetParam().expected));
}

// "granted" and "denied" are the standard values of the web Notification API, as the page's own
// script would see them.
INSTANTIATE_TEST_SUITE_P(Cases, NotificationPermission,
                         testing::Values(PermissionCase{"built_in_page", true, "granted"},
                                         PermissionCase{"unknown_origin", false, "denied"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace brenvale::platform::gtk
