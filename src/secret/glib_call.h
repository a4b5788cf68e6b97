// GLib plumbing for the keyring seam, for .cc files only: owners that free GLib objects, a
// slot for the GError a call may set, and Call, which runs libsecret's asynchronous steps to
// their end on a main context of its own.
#pragma once

#include <gio/gio.h>

#include <memory>
#include <string>

namespace secret {

template <auto Free>
struct Deleter {
  template <class T>
  void operator()(T* p) const {
    Free(p);
  }
};
// A GLib object freed with Free.
template <class T, auto Free>
using Owned = std::unique_ptr<T, Deleter<Free>>;

// The GError that a GLib call may set, freed with the slot.
class ErrorSlot {
 public:
  ErrorSlot() = default;
  ErrorSlot(const ErrorSlot&) = delete;
  ErrorSlot& operator=(const ErrorSlot&) = delete;
  ~ErrorSlot() { g_clear_error(&error_); }

  GError** out() { return &error_; }
  const GError* get() const { return error_; }
  bool set() const { return error_ != nullptr; }

 private:
  GError* error_ = nullptr;
};

// One blocking call made of asynchronous steps. The context is the calling thread's default
// for the Call's life and is run dry before it goes, so that the work libsecret queues when
// its objects are freed is done too. (libsecret's synchronous forms leave a context behind
// with such work in it on every call, and the process grows.) Declare the Call before the
// objects the steps make, so that they are freed while it still runs.
class Call {
 public:
  Call() : context_(g_main_context_new()) { g_main_context_push_thread_default(context_); }
  Call(const Call&) = delete;
  Call& operator=(const Call&) = delete;
  ~Call() {
    while (g_main_context_iteration(context_, FALSE)) {
    }
    g_main_context_pop_thread_default(context_);
    g_main_context_unref(context_);
  }

  // Calls start(callback, data), which begins one asynchronous step with them, and returns
  // the step's result once it has come.
  template <class Start>
  Owned<GAsyncResult, g_object_unref> Run(Start start) {
    GAsyncResult* result = nullptr;
    start(&keepResult, &result);
    while (result == nullptr) g_main_context_iteration(context_, TRUE);
    return Owned<GAsyncResult, g_object_unref>(result);
  }

 private:
  static void keepResult(GObject*, GAsyncResult* result, gpointer slot) {
    *static_cast<GAsyncResult**>(slot) = G_ASYNC_RESULT(g_object_ref(result));
  }

  GMainContext* context_;
};

}  // namespace secret
