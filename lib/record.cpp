/*
 * Implements GObject classes from tables: a DrovikRecordSpec lists the properties, and one set of
 * getters, setters and class functions serves every type registered with it.
 * drovik_record_register creates the type and reserves private storage, and record_class_init
 * later finishes the offset and installs the properties. Generic property access looks the spec up
 * through the object's class and then goes through the same typed accessors that direct callers
 * use. Depending on its kind, a value lives in a private slot or in a field of the instance struct
 * itself. Property ids count from 1 throughout, as GObject reserves 0.
 */
#include "lib/record.h"

#include <string.h>

// Storage of one private property; which member is used follows its kind.
union DrovikRecordValue {
    // Owned by the record: replaced by the string setter and freed in record_finalize.
    char *s;
    gint i;
    gint64 l;
    gboolean b;
};

// Finds the private value of a property; id 1 is values[0]. The offset is usable only after
// record_class_init has adjusted it, which has happened by the time an instance exists. Properties
// held in public fields have a slot as well, but it stays unused.
static DrovikRecordValue *slot(gpointer self, DrovikRecordSpec *spec, guint prop)
{
    auto *values = (DrovikRecordValue *)G_STRUCT_MEMBER_P(self, spec->private_offset);
    return &values[prop - 1];
}

// Gives the address of the field rather than the string, so that callers can replace the pointer.
static char **public_string(gpointer self, const DrovikPropDef *def)
{
    return (char **)G_STRUCT_MEMBER_P(self, def->field_offset);
}

// pspecs is indexed by the property id itself, without subtracting 1, because its entry 0 is left
// empty.
static void notify(gpointer self, DrovikRecordSpec *spec, guint prop)
{
    g_object_notify_by_pspec(G_OBJECT(self), spec->pspecs[prop]);
}

// The returned text still belongs to the record and must not be freed; setting the property again
// may invalidate or overwrite it. An id is an array inside the instance and so is never NULL,
// while the other kinds can be.
const char *drovik_record_get_string(gpointer self, DrovikRecordSpec *spec, guint prop)
{
    const DrovikPropDef *def = &spec->props[prop - 1];
    if (def->kind == DROVIK_PROP_ID)
        return (const char *)G_STRUCT_MEMBER_P(self, def->field_offset);
    if (def->kind == DROVIK_PROP_PUBLIC_STRING)
        return *public_string(self, def);
    return slot(self, spec, prop)->s;
}

// The kind is not checked here. The caller must pass a property of kind INT, or another member of
// the union is read.
int drovik_record_get_int(gpointer self, DrovikRecordSpec *spec, guint prop)
{
    return slot(self, spec, prop)->i;
}

gint64 drovik_record_get_int64(gpointer self, DrovikRecordSpec *spec, guint prop)
{
    return slot(self, spec, prop)->l;
}

gboolean drovik_record_get_bool(gpointer self, DrovikRecordSpec *spec, guint prop)
{
    return slot(self, spec, prop)->b;
}

// Stores a copy of v. Ids and public strings notify on every call, private strings only when the
// text changes.
void drovik_record_set_string(gpointer self, DrovikRecordSpec *spec, guint prop, const char *v)
{
    const DrovikPropDef *def = &spec->props[prop - 1];
    if (def->kind == DROVIK_PROP_ID) {
        // Library ids are 36 characters; anything shorter is copied safely
        // and anything longer cut, never read or written past either end.
        char *id = (char *)G_STRUCT_MEMBER_P(self, def->field_offset);
        // 37 is 36 characters plus the terminator, so the field needs that much room. A
        // 40-character value keeps its first 36, and NULL becomes an empty string.
        g_strlcpy(id, v ? v : "", 37);
    } else if (def->kind == DROVIK_PROP_PUBLIC_STRING) {
        char **field = public_string(self, def);
        char *copy = g_strdup(v); // before freeing: v may be the old value itself
        g_free(*field);
        *field = copy;
    } else {
        char **field = &slot(self, spec, prop)->s;
        // g_strcmp0 accepts NULL and treats it as different from an empty string. Returning here
        // also covers v being the stored pointer itself, which would otherwise be freed before it
        // is copied.
        if (g_strcmp0(*field, v) == 0)
            return;
        g_free(*field);
        *field = g_strdup(v);
    }
    notify(self, spec, prop);
}

// Notifies only on a real change. Private storage starts zeroed, so setting 0 on a new record does
// nothing.
void drovik_record_set_int(gpointer self, DrovikRecordSpec *spec, guint prop, int v)
{
    if (slot(self, spec, prop)->i == v)
        return;
    slot(self, spec, prop)->i = v;
    notify(self, spec, prop);
}

void drovik_record_set_int64(gpointer self, DrovikRecordSpec *spec, guint prop, gint64 v)
{
    if (slot(self, spec, prop)->l == v)
        return;
    slot(self, spec, prop)->l = v;
    notify(self, spec, prop);
}

void drovik_record_set_bool(gpointer self, DrovikRecordSpec *spec, guint prop, gboolean v)
{
    if (slot(self, spec, prop)->b == v)
        return;
    slot(self, spec, prop)->b = v;
    notify(self, spec, prop);
}

// record_class_init stored the spec in the class, which is how the shared functions tell the
// record types apart.
static DrovikRecordSpec *spec_of(GObject *object)
{
    return ((DrovikRecordClass *)G_OBJECT_GET_CLASS(object))->spec;
}

// Same text as GLib's G_OBJECT_WARN_INVALID_PROPERTY_ID, naming the class's source.
static void warn_invalid_property(GObject *object, DrovikRecordSpec *spec, guint prop,
                                  GParamSpec *pspec)
{
    g_warning("%s: invalid property id %u for \"%s\" of type '%s' in '%s'", spec->source, prop,
              pspec ? pspec->name : "(null)",
              pspec ? g_type_name(G_PARAM_SPEC_TYPE(pspec)) : "(null)", G_OBJECT_TYPE_NAME(object));
}

static void record_get_property(GObject *object, guint prop, GValue *value, GParamSpec *pspec)
{
    DrovikRecordSpec *spec = spec_of(object);
    // Checked before the table is indexed: id 0 would read in front of props, and an id above
    // n_props behind it.
    if (prop < 1 || prop > spec->n_props) {
        warn_invalid_property(object, spec, prop, pspec);
        return;
    }
    switch (spec->props[prop - 1].kind) {
    case DROVIK_PROP_INT:
        g_value_set_int(value, drovik_record_get_int(object, spec, prop));
        break;
    case DROVIK_PROP_INT64:
        g_value_set_int64(value, drovik_record_get_int64(object, spec, prop));
        break;
    case DROVIK_PROP_BOOL:
        g_value_set_boolean(value, drovik_record_get_bool(object, spec, prop));
        break;
    // The remaining kinds all hold text, and drovik_record_get_string sorts out where each one
    // lives.
    default:
        g_value_set_string(value, drovik_record_get_string(object, spec, prop));
        break;
    }
}

static void record_set_property(GObject *object, guint prop, const GValue *value,
                                GParamSpec *pspec)
{
    DrovikRecordSpec *spec = spec_of(object);
    if (prop < 1 || prop > spec->n_props) {
        warn_invalid_property(object, spec, prop, pspec);
        return;
    }
    switch (spec->props[prop - 1].kind) {
    case DROVIK_PROP_INT:
        drovik_record_set_int(object, spec, prop, g_value_get_int(value));
        break;
    case DROVIK_PROP_INT64:
        drovik_record_set_int64(object, spec, prop, g_value_get_int64(value));
        break;
    case DROVIK_PROP_BOOL:
        drovik_record_set_bool(object, spec, prop, g_value_get_boolean(value));
        break;
    default:
        drovik_record_set_string(object, spec, prop, g_value_get_string(value));
        break;
    }
}

// Frees only the two kinds that own heap strings; ids lie inside the instance and the numbers own
// nothing.
static void record_finalize(GObject *object)
{
    DrovikRecordSpec *spec = spec_of(object);
    for (guint prop = 1; prop <= spec->n_props; prop++) {
        const DrovikPropDef *def = &spec->props[prop - 1];
        if (def->kind == DROVIK_PROP_STRING)
            g_free(slot(object, spec, prop)->s);
        else if (def->kind == DROVIK_PROP_PUBLIC_STRING)
            g_free(*public_string(object, def));
    }
    // Every record type is registered directly under G_TYPE_OBJECT, so the parent's finalize is
    // GObject's own. It runs last, once the record's strings are released.
    G_OBJECT_CLASS(g_type_class_peek(G_TYPE_OBJECT))->finalize(object);
}

// G_PARAM_STATIC_STRINGS makes GLib keep the name pointer instead of copying it, so the names in
// the table must stay valid as long as the type. Numeric ranges are the full ones, so no value is
// clamped.
static GParamSpec *make_pspec(const DrovikPropDef *def)
{
    const GParamFlags flags = (GParamFlags)(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS);
    const char *n = def->name;
    switch (def->kind) {
    case DROVIK_PROP_INT:
        return g_param_spec_int(n, n, n, G_MININT, G_MAXINT, 0, flags);
    case DROVIK_PROP_INT64:
        return g_param_spec_int64(n, n, n, G_MININT64, G_MAXINT64, 0, flags);
    case DROVIK_PROP_BOOL:
        return g_param_spec_boolean(n, n, n, FALSE, flags);
    default:
        return g_param_spec_string(n, n, n, NULL, flags);
    }
}

// GObject runs this once per type, when its class is first needed, and passes the spec that was
// registered as class_data.
static void record_class_init(gpointer klass, gpointer class_data)
{
    auto *spec = (DrovikRecordSpec *)class_data;
    GObjectClass *object_class = G_OBJECT_CLASS(klass);
    ((DrovikRecordClass *)klass)->spec = spec;
    // Turns the value from g_type_add_instance_private into the final offset from the instance
    // pointer, on which slot relies.
    g_type_class_adjust_private_offset(klass, &spec->private_offset);
    object_class->get_property = record_get_property;
    object_class->set_property = record_set_property;
    object_class->finalize = record_finalize;

    // One entry more than there are properties, because g_object_class_install_properties skips
    // index 0. The array is kept for notify.
    spec->pspecs = g_new0(GParamSpec *, spec->n_props + 1);
    for (guint prop = 1; prop <= spec->n_props; prop++)
        spec->pspecs[prop] = make_pspec(&spec->props[prop - 1]);
    g_object_class_install_properties(object_class, spec->n_props + 1, spec->pspecs);
}

// Safe to call repeatedly and from several threads: the first caller registers while others wait,
// and later calls return the stored type. The spec must outlive the type, since the class keeps a
// pointer to it.
GType drovik_record_register(DrovikRecordSpec *spec)
{
    if (g_once_init_enter(&spec->type)) {
        GTypeInfo info;
        memset(&info, 0, sizeof info);
        info.class_size = sizeof(DrovikRecordClass);
        info.class_init = record_class_init;
        info.class_data = spec;
        // GTypeInfo holds the size in 16 bits, so an instance struct must stay below 64 KiB.
        info.instance_size = (guint16)spec->instance_size;
        GType type = g_type_register_static(G_TYPE_OBJECT, g_intern_static_string(spec->type_name),
                                            &info, (GTypeFlags)0);
        // Reserves one union per property, so five properties take 40 bytes where the union has 8.
        // This has to come before the first class initialisation, which adjusts the offset.
        spec->private_offset =
            g_type_add_instance_private(type, sizeof(DrovikRecordValue) * spec->n_props);
        // Published last, so a thread that sees the type also finds private_offset set.
        g_once_init_leave(&spec->type, type);
    }
    return (GType)spec->type;
}
