// Record classes that typed calls carry: a GObject class T is one once
// drovrpc::Record<T> is specialised, next to T, with T's type function.
#pragma once

#include <glib-object.h>

#include <concepts>

namespace drovrpc {

template <typename T> struct Record; // static GType type();

template <typename T>
concept IsRecord = requires {
    { Record<T>::type() } -> std::same_as<GType>;
};

} // namespace drovrpc
