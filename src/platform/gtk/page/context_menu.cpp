/*
 * Rebuilds the engine's proposed context menu according to a plan from core::plan_context_menu.
 * When the view emits "context-menu", the handler translates the proposed items to MenuAction
 * values, adds what it knows of the click, and gets back entries that refer to the proposal by
 * index. It then empties the menu and refills it in the plan's order. Choosing the program's own
 * entry leads to HandOutLauncher::hand_out_chosen; stock entries stay with the engine. The entries
 * hold a plain pointer to the launcher, so it must outlive them.
 */
#include "platform/gtk/page/context_menu.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "core/page/context_menu_rules.h"
#include "core/start/log.h"
#include "platform/gtk/start/glib_ptr.h"

namespace brenvale::platform::gtk {
namespace {

using core::MenuAction;

// The array size is part of the type and must follow the rows: one row too many does not compile,
// while one too few leaves a zero-filled pair at the end, which the search in action_of would also
// look at.
constexpr std::array<std::pair<WebKitContextMenuAction, MenuAction>, 45> kEngineActions = {{
    {WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK, MenuAction::open_link},
    {WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW, MenuAction::open_link_in_new_window},
    {WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK, MenuAction::download_link},
    {WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD, MenuAction::copy_link},
    {WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW, MenuAction::open_image_in_new_window},
    {WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK, MenuAction::download_image},
    {WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_TO_CLIPBOARD, MenuAction::copy_image},
    {WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_URL_TO_CLIPBOARD, MenuAction::copy_image_address},
    {WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW, MenuAction::open_frame_in_new_window},
    {WEBKIT_CONTEXT_MENU_ACTION_GO_BACK, MenuAction::go_back},
    {WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD, MenuAction::go_forward},
    {WEBKIT_CONTEXT_MENU_ACTION_STOP, MenuAction::stop},
    {WEBKIT_CONTEXT_MENU_ACTION_RELOAD, MenuAction::reload},
    {WEBKIT_CONTEXT_MENU_ACTION_COPY, MenuAction::copy},
    {WEBKIT_CONTEXT_MENU_ACTION_CUT, MenuAction::cut},
    {WEBKIT_CONTEXT_MENU_ACTION_PASTE, MenuAction::paste},
    {WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT, MenuAction::paste_as_plain_text},
    {WEBKIT_CONTEXT_MENU_ACTION_DELETE, MenuAction::delete_selection},
    {WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL, MenuAction::select_all},
    {WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS, MenuAction::input_methods},
    {WEBKIT_CONTEXT_MENU_ACTION_UNICODE, MenuAction::unicode},
    {WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI, MenuAction::insert_emoji},
    {WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS, MenuAction::spelling_guess},
    {WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND, MenuAction::no_guesses_found},
    {WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING, MenuAction::ignore_spelling},
    {WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING, MenuAction::learn_spelling},
    {WEBKIT_CONTEXT_MENU_ACTION_IGNORE_GRAMMAR, MenuAction::ignore_grammar},
    {WEBKIT_CONTEXT_MENU_ACTION_FONT_MENU, MenuAction::font_menu},
    {WEBKIT_CONTEXT_MENU_ACTION_BOLD, MenuAction::bold},
    {WEBKIT_CONTEXT_MENU_ACTION_ITALIC, MenuAction::italic},
    {WEBKIT_CONTEXT_MENU_ACTION_UNDERLINE, MenuAction::underline},
    {WEBKIT_CONTEXT_MENU_ACTION_OUTLINE, MenuAction::outline},
    {WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT, MenuAction::inspect_element},
    {WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW, MenuAction::open_video_in_new_window},
    {WEBKIT_CONTEXT_MENU_ACTION_OPEN_AUDIO_IN_NEW_WINDOW, MenuAction::open_audio_in_new_window},
    {WEBKIT_CONTEXT_MENU_ACTION_COPY_VIDEO_LINK_TO_CLIPBOARD, MenuAction::copy_video_link},
    {WEBKIT_CONTEXT_MENU_ACTION_COPY_AUDIO_LINK_TO_CLIPBOARD, MenuAction::copy_audio_link},
    {WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_VIDEO_TO_DISK, MenuAction::download_video},
    {WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_AUDIO_TO_DISK, MenuAction::download_audio},
    {WEBKIT_CONTEXT_MENU_ACTION_TOGGLE_MEDIA_CONTROLS, MenuAction::toggle_media_controls},
    {WEBKIT_CONTEXT_MENU_ACTION_TOGGLE_MEDIA_LOOP, MenuAction::toggle_media_loop},
    {WEBKIT_CONTEXT_MENU_ACTION_ENTER_VIDEO_FULLSCREEN, MenuAction::enter_video_fullscreen},
    {WEBKIT_CONTEXT_MENU_ACTION_MEDIA_PLAY, MenuAction::media_play},
    {WEBKIT_CONTEXT_MENU_ACTION_MEDIA_PAUSE, MenuAction::media_pause},
    {WEBKIT_CONTEXT_MENU_ACTION_MEDIA_MUTE, MenuAction::media_mute},
}};

// Separators are tested first because they carry no stock action to look up. A stock action
// without a row in the table becomes MenuAction::other, so an item the table does not know still
// reaches the plan.
MenuAction action_of(WebKitContextMenuItem* item) {
  if (webkit_context_menu_item_is_separator(item)) return MenuAction::separator;
  const WebKitContextMenuAction stock = webkit_context_menu_item_get_stock_action(item);
  const auto found = std::find_if(kEngineActions.begin(), kEngineActions.end(),
                                  [stock](const auto& pair) { return pair.first == stock; });
  return found != kEngineActions.end() ? found->second : MenuAction::other;
}

// What the entry needs when it is chosen, which happens after the signal handler has returned:
// hence its own copy of the address. The launcher is only borrowed.
struct OpenLink {
  HandOutLauncher* launcher;
  std::string uri;
};

void on_open_link(GSimpleAction*, GVariant*, gpointer data) {
  auto* open = static_cast<OpenLink*>(data);
  open->launcher->hand_out_chosen(open->uri);
}

// The program's own entry: the link goes out the way a click on it would send it.
WebKitContextMenuItem* open_link_item(HandOutLauncher& launcher, const std::string& uri,
                                      const std::string& label) {
  auto action = adopt(g_simple_action_new("open-link-externally", nullptr));
  // The closure owns the OpenLink and deletes it when the closure itself is released, so it is
  // freed whether or not the entry is ever chosen.
  g_signal_connect_data(action.get(), "activate", G_CALLBACK(on_open_link),
                        new OpenLink{&launcher, uri},
                        [](gpointer data, GClosure*) { delete static_cast<OpenLink*>(data); },
                        GConnectFlags(0));
  // The item takes its own reference to the action, so dropping the local one on return does not
  // end it.
  return webkit_context_menu_item_new_from_gaction(G_ACTION(action.get()), label.c_str(), nullptr);
}

}  // namespace

ContextMenu::ContextMenu(WebKitWebView* view, HandOutLauncher& launcher, bool developer_tools)
    : view_(view), launcher_(launcher), developer_tools_(developer_tools) {
  g_signal_connect(view_, "context-menu", G_CALLBACK(on_context_menu), this);
}

// The handler was connected with this object as its data, so it has to go before the object does;
// the view must still exist here.
ContextMenu::~ContextMenu() { g_signal_handlers_disconnect_by_data(view_, this); }

gboolean ContextMenu::on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*,
                                      WebKitHitTestResult* hit, gpointer self) {
  auto* shell = static_cast<ContextMenu*>(self);
  // The two vectors are filled in step, so an index into the proposal given to the plan is also
  // the index of the engine's item. The references held here keep the items alive once the menu is
  // emptied.
  std::vector<GObjectPtr<WebKitContextMenuItem>> engine_items;
  std::vector<MenuAction> proposed;
  for (GList* node = webkit_context_menu_get_items(menu); node; node = node->next) {
    auto* item = WEBKIT_CONTEXT_MENU_ITEM(node->data);
    engine_items.push_back(retain(item));
    proposed.push_back(action_of(item));
  }
  core::MenuContext context;
  context.developer_tools = shell->developer_tools_;
  // The link stays unset when the click was not on one.
  if (hit && webkit_hit_test_result_context_is_link(hit)) {
    context.link = to_string(webkit_hit_test_result_get_link_uri(hit));
  }
  const std::vector<core::PlannedEntry> plan = core::plan_context_menu(proposed, context);

  // Each name brings its own leading space: two entries named a and b are logged as "context menu:
  // a b".
  std::string shown;
  for (const core::PlannedEntry& entry : plan) shown += " " + std::string(core::menu_rule(entry.action).name);
  log::expected("context menu:" + (plan.empty() ? std::string(" none") : shown));
  // TRUE tells the engine that the menu has been dealt with, so it shows none. The proposal is
  // still untouched at this point.
  if (plan.empty()) return TRUE;  // nothing worth showing: no menu at all

  webkit_context_menu_remove_all(menu);
  for (const core::PlannedEntry& entry : plan) {
    WebKitContextMenuItem* item = nullptr;
    if (entry.action == MenuAction::open_link_externally) {
      // The link is dereferenced unchecked, so the plan may hold this entry only when the context
      // had a link.
      item = open_link_item(shell->launcher_, *context.link, entry.label);
    } else if (!entry.engine_index) {
      // The program's own entry was picked out above, so an entry without an engine index can only
      // be a separator.
      item = webkit_context_menu_item_new_separator();
    } else if (entry.label.empty()) {
      // An empty label means the engine's wording stands, and its item goes back as it was,
      // together with any submenu it has.
      item = engine_items[*entry.engine_index].get();
    } else {
      // Another label needs a new item, but it is made from the same stock action, so the engine
      // still carries it out.
      const WebKitContextMenuAction stock =
          webkit_context_menu_item_get_stock_action(engine_items[*entry.engine_index].get());
      item = webkit_context_menu_item_new_from_stock_action_with_label(stock, entry.label.c_str());
    }
    // New items start with a floating reference, which the menu takes over. For a reused item the
    // menu adds a reference of its own, so releasing engine_items at the end does no harm.
    webkit_context_menu_append(menu, item);
  }
  // FALSE lets the engine show the menu, now with the planned entries.
  return FALSE;
}

}  // namespace brenvale::platform::gtk
