// A stand-in for the desktop's keyring on a test's own session bus: the
// Secret Service calls a client library makes to store, find and delete a
// secret ("plain" session, one unlocked collection, items in memory).
// Prints "ready" once it owns its name, then one line per change
// ("stored <attributes>", "deleted <attributes>"); ends on SIGTERM.
#include <gio/gio.h>
#include <glib-unix.h>
#include <signal.h>
#include <stdio.h>

#include <map>
#include <string>

namespace {

// The object tree that on_bus registers. The alias is a second path to the same handlers, so a
// client that addresses the default collection reaches the same items. New items get paths below
// kCollection.
const char kRoot[] = "/org/freedesktop/secrets";
const char kCollection[] = "/org/freedesktop/secrets/collection/login";
const char kAlias[] = "/org/freedesktop/secrets/aliases/default";
const char kSession[] = "/org/freedesktop/secrets/session/1";

// GDBus checks incoming calls against this description before it runs a handler: an undeclared
// method or wrong argument types are answered with an error. The handlers therefore unpack their
// parameters without checks, and an else branch can stand for the one method left. Replies must
// match the types given here too.
const char kInterfaces[] =
    "<node>"
    " <interface name='org.freedesktop.Secret.Service'>"
    "  <method name='OpenSession'><arg type='s' direction='in'/><arg type='v' direction='in'/>"
    "   <arg type='v' direction='out'/><arg type='o' direction='out'/></method>"
    "  <method name='SearchItems'><arg type='a{ss}' direction='in'/>"
    "   <arg type='ao' direction='out'/><arg type='ao' direction='out'/></method>"
    "  <method name='Unlock'><arg type='ao' direction='in'/>"
    "   <arg type='ao' direction='out'/><arg type='o' direction='out'/></method>"
    "  <method name='GetSecrets'><arg type='ao' direction='in'/><arg type='o' direction='in'/>"
    "   <arg type='a{o(oayays)}' direction='out'/></method>"
    "  <method name='ReadAlias'><arg type='s' direction='in'/><arg type='o' direction='out'/></method>"
    "  <property name='Collections' type='ao' access='read'/>"
    " </interface>"
    " <interface name='org.freedesktop.Secret.Collection'>"
    "  <method name='CreateItem'><arg type='a{sv}' direction='in'/><arg type='(oayays)' direction='in'/>"
    "   <arg type='b' direction='in'/><arg type='o' direction='out'/><arg type='o' direction='out'/></method>"
    "  <method name='SearchItems'><arg type='a{ss}' direction='in'/><arg type='ao' direction='out'/></method>"
    "  <property name='Items' type='ao' access='read'/>"
    "  <property name='Label' type='s' access='read'/>"
    "  <property name='Locked' type='b' access='read'/>"
    " </interface>"
    " <interface name='org.freedesktop.Secret.Item'>"
    "  <method name='Delete'><arg type='o' direction='out'/></method>"
    "  <method name='GetSecret'><arg type='o' direction='in'/><arg type='(oayays)' direction='out'/></method>"
    "  <property name='Attributes' type='a{ss}' access='read'/>"
    "  <property name='Label' type='s' access='read'/>"
    "  <property name='Locked' type='b' access='read'/>"
    " </interface>"
    " <interface name='org.freedesktop.Secret.Session'><method name='Close'/></interface>"
    "</node>";

using Attributes = std::map<std::string, std::string>;

// One stored secret. The secret is kept as bytes with a length, so it may hold NULs. The
// registration is the id GDBus gave for the item's object, needed to take it off the bus again.
struct Item {
    Attributes attributes;
    std::string label, secret, content_type;
    guint registration = 0;
};

GDBusNodeInfo *g_node;
// A path is in this map exactly while its object is registered: create_item adds both, Delete
// removes both. All handlers run from the one main loop, so there is no lock.
std::map<std::string, Item> g_items;  // object path -> item
// Only counts up, so the path of a deleted item never comes to name a different one.
int g_next_item = 1;

// The result belongs to g_node, which main must have parsed before on_bus runs.
GDBusInterfaceInfo *interface(const char *name)
{
    return g_dbus_node_info_lookup_interface(g_node, name);
}

// The iterator lends its strings from the dict; the map copies them, so the caller may release the
// dict afterwards. If a key comes twice, the last value stays.
Attributes attributes_of(GVariant *dict)
{
    Attributes out;
    GVariantIter it;
    const char *key, *value;
    g_variant_iter_init(&it, dict);
    while (g_variant_iter_next(&it, "{&s&s}", &key, &value))
        out[key] = value;
    return out;
}

// The map sorts by key, so the text does not depend on the order the client sent: b=2, a=1 prints
// as "a=1 b=2".
std::string text_of(const Attributes &attributes)
{
    std::string out;
    for (const auto &kv : attributes)
        out += (out.empty() ? "" : " ") + kv.first + "=" + kv.second;
    return out;
}

void announce(const char *what, const Attributes &attributes)
{
    printf("%s %s\n", what, text_of(attributes).c_str());
    // Output to a pipe is buffered in blocks; without the flush, a test waiting for the line would
    // not see it yet.
    fflush(stdout);
}

// An item matches when it has every wanted pair; its other attributes do not count. Wanting a=1
// finds an item with a=1 b=2 but not one with a=2. An empty set of wishes matches every item,
// which the Items property relies on.
GVariant *paths_matching(const Attributes &wanted)
{
    GVariantBuilder b;
    g_variant_builder_init(&b, G_VARIANT_TYPE("ao"));
    for (const auto &kv : g_items) {
        bool all = true;
        for (const auto &w : wanted) {
            auto found = kv.second.attributes.find(w.first);
            all = all && found != kv.second.attributes.end() && found->second == w.second;
        }
        if (all)
            g_variant_builder_add(&b, "o", kv.first.c_str());
    }
    return g_variant_builder_end(&b);
}

// Builds the (session, parameters, value, content type) struct. The parameters are empty because a
// plain session encrypts nothing. The result is a floating reference, which the caller's own
// g_variant_new or builder takes over.
GVariant *secret_of(const Item &item)
{
    return g_variant_new("(o@ay@ays)", kSession,
                         g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, "", 0, 1),
                         g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, item.secret.data(),
                                                   item.secret.size(), 1),
                         item.content_type.c_str());
}

void item_call(GDBusConnection *, const char *, const char *path, const char *, const char *method,
               GVariant *, GDBusMethodInvocation *call, gpointer);
GVariant *item_property(GDBusConnection *, const char *, const char *path, const char *,
                        const char *name, GError **, gpointer);
// One table serves all items: the handlers find theirs by object path, so no user data is passed
// at registration.
const GDBusInterfaceVTable kItemTable = {item_call, item_property, NULL, {}};

void item_call(GDBusConnection *bus, const char *, const char *path, const char *, const char *method,
               GVariant *, GDBusMethodInvocation *call, gpointer)
{
    auto it = g_items.find(path);
    if (it == g_items.end()) {
        g_dbus_method_invocation_return_dbus_error(call, "org.freedesktop.Secret.Error.NoSuchObject", path);
    } else if (g_strcmp0(method, "Delete") == 0) {
        // This has to come before the erase, which destroys the attributes and the registration id
        // that these two lines read.
        announce("deleted", it->second.attributes);
        g_dbus_connection_unregister_object(bus, it->second.registration);
        g_items.erase(it);
        // The path "/" stands for "no prompt needed", so the client takes the deletion as done.
        g_dbus_method_invocation_return_value(call, g_variant_new("(o)", "/"));
    } else {
        g_dbus_method_invocation_return_value(call, g_variant_new("(@(oayays))", secret_of(it->second)));
    }
}

GVariant *item_property(GDBusConnection *, const char *, const char *path, const char *,
                        const char *name, GError **error, gpointer)
{
    auto it = g_items.find(path);
    if (it == g_items.end()) {
        // GDBus requires an error to be set whenever a property getter returns NULL.
        g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_OBJECT, "%s", path);
        return NULL;
    }
    const Item &item = it->second;
    if (g_strcmp0(name, "Attributes") == 0) {
        GVariantBuilder b;
        g_variant_builder_init(&b, G_VARIANT_TYPE("a{ss}"));
        for (const auto &kv : item.attributes)
            g_variant_builder_add(&b, "{ss}", kv.first.c_str(), kv.second.c_str());
        return g_variant_builder_end(&b);
    }
    if (g_strcmp0(name, "Label") == 0)
        return g_variant_new_string(item.label.c_str());
    // What remains is Locked, and no item is ever locked.
    return g_variant_new_boolean(FALSE);
}

// CreateItem: a new item, or the one with the same attributes replaced.
GVariant *create_item(GDBusConnection *bus, GVariant *params)
{
    GVariant *properties, *secret;
    gboolean replace;
    // The "@" formats give new references to both containers, released below once everything has
    // been copied out of them.
    g_variant_get(params, "(@a{sv}@(oayays)b)", &properties, &secret, &replace);
    Item item;
    // Yields NULL if the property is missing or has another type; the item is then stored without
    // attributes.
    GVariant *attrs = g_variant_lookup_value(properties, "org.freedesktop.Secret.Item.Attributes",
                                             G_VARIANT_TYPE("a{ss}"));
    if (attrs) {
        item.attributes = attributes_of(attrs);
        g_variant_unref(attrs);
    }
    const char *label = NULL;
    // The label is lent from the properties, so it must be copied into the item before they are
    // released. The same goes for the content type and the secret struct.
    g_variant_lookup(properties, "org.freedesktop.Secret.Item.Label", "&s", &label);
    item.label = label ? label : "";
    // Child 2 is the value; the session and the parameters before it are not looked at.
    GVariant *value = g_variant_get_child_value(secret, 2);
    gsize n = 0;
    const char *bytes = (const char *)g_variant_get_fixed_array(value, &n, 1);
    // Copies by length, not up to a NUL. An empty array can come back as NULL, which must not
    // reach assign.
    item.secret.assign(bytes ? bytes : "", n);
    g_variant_unref(value);
    const char *type = NULL;
    g_variant_get_child(secret, 3, "&s", &type);
    item.content_type = type ? type : "";
    g_variant_unref(secret);
    g_variant_unref(properties);

    std::string path;
    // Replacing needs the whole attribute sets to be equal, unlike a search: a new a=1 leaves a
    // stored a=1 b=2 alone. Without the replace flag, equal items can pile up; a later replace
    // then takes the last of them in path order.
    for (auto &kv : g_items)
        if (replace && kv.second.attributes == item.attributes)
            path = kv.first;
    if (path.empty()) {
        path = std::string(kCollection) + "/" + std::to_string(g_next_item++);
        item.registration = g_dbus_connection_register_object(
            bus, path.c_str(), interface("org.freedesktop.Secret.Item"), &kItemTable, NULL, NULL, NULL);
    } else {
        // The object is already on the bus at this path. The old id must be carried over because
        // the assignment below overwrites the whole entry, and Delete needs the id to unregister
        // it.
        item.registration = g_items[path].registration;
    }
    announce("stored", item.attributes);
    g_items[path] = item;
    return g_variant_new("(oo)", path.c_str(), "/");
}

// Paths without an item are left out of the answer instead of failing the call. The count test has
// to precede the lookup, since operator[] would insert an empty item for an unknown path. The
// session argument is ignored.
GVariant *get_secrets(GVariant *params)
{
    GVariant *paths;
    g_variant_get(params, "(@ao&o)", &paths, NULL);
    GVariantBuilder b;
    g_variant_builder_init(&b, G_VARIANT_TYPE("a{o(oayays)}"));
    GVariantIter it;
    const char *path;
    g_variant_iter_init(&it, paths);
    while (g_variant_iter_next(&it, "&o", &path))
        if (g_items.count(path))
            g_variant_builder_add(&b, "{o@(oayays)}", path, secret_of(g_items[path]));
    g_variant_unref(paths);
    return g_variant_new("(@a{o(oayays)})", g_variant_builder_end(&b));
}

// Serves the service, collection, alias and session objects alike. Only SearchItems exists in two
// of their interfaces, with different replies, so it is the only branch that looks at the
// interface.
void service_call(GDBusConnection *bus, const char *, const char *, const char *iface, const char *method,
                  GVariant *params, GDBusMethodInvocation *call, gpointer)
{
    if (g_strcmp0(method, "OpenSession") == 0) {
        const char *algorithm = NULL;
        g_variant_get_child(params, 0, "&s", &algorithm);
        // Refusing other algorithms lets the client ask again for a plain session, the only kind
        // secret_of can answer.
        if (g_strcmp0(algorithm, "plain") != 0) {
            g_dbus_method_invocation_return_dbus_error(call, "org.freedesktop.DBus.Error.NotSupported",
                                                       "only plain sessions");
            return;
        }
        g_dbus_method_invocation_return_value(call, g_variant_new("(vo)", g_variant_new_string(""), kSession));
    } else if (g_strcmp0(method, "SearchItems") == 0) {
        GVariant *wanted = g_variant_get_child_value(params, 0);
        Attributes attrs = attributes_of(wanted);
        g_variant_unref(wanted);
        GVariant *unlocked = paths_matching(attrs);
        if (g_strcmp0(iface, "org.freedesktop.Secret.Collection") == 0) {
            g_dbus_method_invocation_return_value(call, g_variant_new("(@ao)", unlocked));
            return;
        }
        // The service's search returns unlocked and locked items separately; nothing is locked
        // here, so the second list is empty.
        GVariant *locked = g_variant_new_array(G_VARIANT_TYPE_OBJECT_PATH, NULL, 0);
        g_dbus_method_invocation_return_value(call, g_variant_new("(@ao@ao)", unlocked, locked));
    } else if (g_strcmp0(method, "Unlock") == 0) {
        // Everything counts as unlocked, so the paths go back as they came, again with "/" for no
        // prompt.
        GVariant *paths = g_variant_get_child_value(params, 0);
        g_dbus_method_invocation_return_value(call, g_variant_new("(@aoo)", paths, "/"));
    } else if (g_strcmp0(method, "GetSecrets") == 0) {
        g_dbus_method_invocation_return_value(call, get_secrets(params));
    } else if (g_strcmp0(method, "ReadAlias") == 0) {
        // Any alias name resolves to the one collection.
        g_dbus_method_invocation_return_value(call, g_variant_new("(o)", kCollection));
    } else if (g_strcmp0(method, "CreateItem") == 0) {
        g_dbus_method_invocation_return_value(call, create_item(bus, params));
    } else {
        // A NULL value sends a reply without arguments. There is no session state to drop.
        g_dbus_method_invocation_return_value(call, NULL);  // Session.Close
    }
}

// Answers for the service and both collection paths; the final FALSE is the collection's Locked.
GVariant *service_property(GDBusConnection *, const char *, const char *, const char *,
                           const char *name, GError **, gpointer)
{
    if (g_strcmp0(name, "Collections") == 0) {
        const char *one[] = {kCollection};
        return g_variant_new_objv(one, 1);
    }
    if (g_strcmp0(name, "Items") == 0)
        return paths_matching({});
    if (g_strcmp0(name, "Label") == 0)
        return g_variant_new_string("Login");
    return g_variant_new_boolean(FALSE);
}

const GDBusInterfaceVTable kServiceTable = {service_call, service_property, NULL, {}};

// GDBus calls this once connected but before it requests the name, so the objects are in place by
// the time a client can find the service.
void on_bus(GDBusConnection *bus, const char *, gpointer)
{
    g_dbus_connection_register_object(bus, kRoot, interface("org.freedesktop.Secret.Service"),
                                      &kServiceTable, NULL, NULL, NULL);
    for (const char *path : {kCollection, kAlias})
        g_dbus_connection_register_object(bus, path, interface("org.freedesktop.Secret.Collection"),
                                          &kServiceTable, NULL, NULL, NULL);
    g_dbus_connection_register_object(bus, kSession, interface("org.freedesktop.Secret.Session"),
                                      &kServiceTable, NULL, NULL, NULL);
}

// Printed only after the name is owned, so a test that has read this line can start its client at
// once.
void on_name(GDBusConnection *, const char *, gpointer)
{
    printf("ready\n");
    fflush(stdout);
}

// Also called when no bus connection could be made. The message goes to stderr to keep stdout to
// the lines a test reads.
void on_name_lost(GDBusConnection *, const char *, gpointer loop)
{
    fprintf(stderr, "fake-secret-service: no session bus, or the name is taken\n");
    g_main_loop_quit((GMainLoop *)loop);
}

// GLib runs this from the main loop, not inside the signal handler, so it may call GLib functions
// freely.
gboolean on_term(gpointer loop)
{
    g_main_loop_quit((GMainLoop *)loop);
    return G_SOURCE_REMOVE;
}

}  // namespace

int main()
{
    // Must come before the loop runs, because on_bus looks up its interfaces in this node.
    g_node = g_dbus_node_info_new_for_xml(kInterfaces, NULL);
    GMainLoop *loop = g_main_loop_new(NULL, FALSE);
    // Returns at once; the three callbacks follow from the running loop. With no flags set, it
    // does not take the name from a present owner, and on_name_lost ends the program instead.
    guint owner = g_bus_own_name(G_BUS_TYPE_SESSION, "org.freedesktop.secrets", G_BUS_NAME_OWNER_FLAGS_NONE,
                                 on_bus, on_name, on_name_lost, loop, NULL);
    g_unix_signal_add(SIGTERM, on_term, loop);
    g_main_loop_run(loop);
    g_bus_unown_name(owner);
    g_main_loop_unref(loop);
    g_dbus_node_info_unref(g_node);
    return 0;
}
