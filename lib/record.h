// The pattern shared by the RPC record classes: GObject classes whose
// properties (string, int, int64, boolean) are described by a table, with
// one getter and one setter per property. A class is written as an X-macro
// list of its properties, P(prefix, Type, field, "name", KIND), from which
// the header declares and the source defines everything.
#pragma once

#include <glib-object.h>

#include "drovrpc/record-type.h"

enum DrovikPropKind {
    DROVIK_PROP_STRING,
    DROVIK_PROP_INT,
    DROVIK_PROP_INT64,
    DROVIK_PROP_BOOL,
    DROVIK_PROP_ID,            // public fixed field of 36 characters
    DROVIK_PROP_PUBLIC_STRING, // public field; its setter always stores and notifies
};

struct DrovikPropDef {
    const char *name;
    DrovikPropKind kind;
    gssize field_offset; // public fields only, else -1
};

struct DrovikRecordSpec {
    const char *type_name;
    const char *source; // names the class in warnings
    gsize instance_size;
    const DrovikPropDef *props; // property n is props[n - 1]
    guint n_props;
    // Filled when the class is registered.
    gsize type;
    gint private_offset;
    GParamSpec **pspecs; // indexed by property number
};

struct DrovikRecordClass {
    GObjectClass parent_class;
    DrovikRecordSpec *spec;
};

GType drovik_record_register(DrovikRecordSpec *spec);

const char *drovik_record_get_string(gpointer self, DrovikRecordSpec *spec, guint prop);
int drovik_record_get_int(gpointer self, DrovikRecordSpec *spec, guint prop);
gint64 drovik_record_get_int64(gpointer self, DrovikRecordSpec *spec, guint prop);
gboolean drovik_record_get_bool(gpointer self, DrovikRecordSpec *spec, guint prop);
void drovik_record_set_string(gpointer self, DrovikRecordSpec *spec, guint prop, const char *v);
void drovik_record_set_int(gpointer self, DrovikRecordSpec *spec, guint prop, int v);
void drovik_record_set_int64(gpointer self, DrovikRecordSpec *spec, guint prop, gint64 v);
void drovik_record_set_bool(gpointer self, DrovikRecordSpec *spec, guint prop, gboolean v);

// C type, generic accessor and "none" value of each kind.
#define DROVIK_CTYPE_STRING const char *
#define DROVIK_CTYPE_ID const char *
#define DROVIK_CTYPE_PUBLIC_STRING const char *
#define DROVIK_CTYPE_INT int
#define DROVIK_CTYPE_INT64 gint64
#define DROVIK_CTYPE_BOOL gboolean
#define DROVIK_OP_STRING string
#define DROVIK_OP_ID string
#define DROVIK_OP_PUBLIC_STRING string
#define DROVIK_OP_INT int
#define DROVIK_OP_INT64 int64
#define DROVIK_OP_BOOL bool
#define DROVIK_NONE_STRING NULL
#define DROVIK_NONE_ID NULL
#define DROVIK_NONE_PUBLIC_STRING NULL
#define DROVIK_NONE_INT 0
#define DROVIK_NONE_INT64 0
#define DROVIK_NONE_BOOL FALSE
#define DROVIK_CAT_(a, b) a##b
#define DROVIK_CAT(a, b) DROVIK_CAT_(a, b)

#define DROVIK_DECLARE_ACCESSORS(prefix, Type, field, name, kind)                                  \
    DROVIK_CTYPE_##kind prefix##_get_##field(Type *self);                                          \
    void prefix##_set_##field(Type *self, DROVIK_CTYPE_##kind value);

// Declares the class function, the constructor and the accessors of a class
// whose property list is the macro PROPS, and makes the class one that
// typed RPC calls carry.
#define DROVIK_DECLARE_RECORD(prefix, Type, PROPS)                                                 \
    typedef DrovikRecordClass Type##Class;                                                          \
    GType prefix##_get_type(void);                                                                 \
    Type *prefix##_new(void);                                                                      \
    template <> struct drovrpc::Record<Type> {                                                     \
        static GType type() { return prefix##_get_type(); }                                        \
    };                                                                                             \
    PROPS(DROVIK_DECLARE_ACCESSORS, prefix, Type)

// A record without public fields.
#define DROVIK_DECLARE_PLAIN_RECORD(prefix, Type, PROPS)                                           \
    struct Type {                                                                                  \
        GObject parent_instance;                                                                   \
    };                                                                                             \
    DROVIK_DECLARE_RECORD(prefix, Type, PROPS)

// ---- for the defining source file only ----

#define DROVIK_PROP_ENUM(prefix, Type, field, name, kind) PROP_##prefix##_##field,
#define DROVIK_OFFSET_STRING(Type, field) -1
#define DROVIK_OFFSET_INT(Type, field) -1
#define DROVIK_OFFSET_INT64(Type, field) -1
#define DROVIK_OFFSET_BOOL(Type, field) -1
#define DROVIK_OFFSET_ID(Type, field) (gssize) G_STRUCT_OFFSET(Type, field)
#define DROVIK_OFFSET_PUBLIC_STRING(Type, field) (gssize) G_STRUCT_OFFSET(Type, field)
#define DROVIK_PROP_DEF(prefix, Type, field, name, kind)                                           \
    {name, DROVIK_PROP_##kind, DROVIK_OFFSET_##kind(Type, field)},

#define DROVIK_DEFINE_ACCESSORS(prefix, Type, field, name, kind)                                   \
    DROVIK_CTYPE_##kind prefix##_get_##field(Type *self)                                           \
    {                                                                                              \
        g_return_val_if_fail(self != NULL, DROVIK_NONE_##kind);                                    \
        return DROVIK_CAT(drovik_record_get_, DROVIK_OP_##kind)(self, &prefix##_spec,              \
                                                                 PROP_##prefix##_##field);         \
    }                                                                                              \
    void prefix##_set_##field(Type *self, DROVIK_CTYPE_##kind value)                               \
    {                                                                                              \
        g_return_if_fail(self != NULL);                                                            \
        DROVIK_CAT(drovik_record_set_, DROVIK_OP_##kind)(self, &prefix##_spec,                     \
                                                          PROP_##prefix##_##field, value);         \
    }

#define DROVIK_DEFINE_RECORD(prefix, Type, PROPS, source_name)                                     \
    enum { PROP_##prefix##_0, PROPS(DROVIK_PROP_ENUM, prefix, Type) };                             \
    static const DrovikPropDef prefix##_props[] = {PROPS(DROVIK_PROP_DEF, prefix, Type)};          \
    static DrovikRecordSpec prefix##_spec = {                                                      \
        #Type, source_name, sizeof(Type), prefix##_props, G_N_ELEMENTS(prefix##_props), 0, 0,     \
        NULL};                                                                                     \
    GType prefix##_get_type(void) { return drovik_record_register(&prefix##_spec); }               \
    Type *prefix##_new(void) { return (Type *)g_object_new(prefix##_get_type(), NULL); }          \
    PROPS(DROVIK_DEFINE_ACCESSORS, prefix, Type)
