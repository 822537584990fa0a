/*
 * Defines a GInputStream type that serves the contents of one GBytes, for answer channels. Its C++
 * StreamState lives inside the GObject instance, built by placement new in init and destroyed in
 * finalize; channel_stream_new fills in the bytes and the read priority. Synchronous reads copy at
 * once; asynchronous reads become a GTask completed from an idle source at the stream's own
 * priority rather than the caller's, so each piece waits for higher-priority work. Cancellation or
 * closing drops the bytes, after which reads answer 0.
 */
#include "channel_stream.hpp"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

namespace quillane::gtk {

namespace {

// The bytes and the read position of one stream; once give_up drops the bytes, every take answers
// 0.
struct StreamState {
    OwnedBytes bytes;
    gsize offset = 0;
    gint priority = G_PRIORITY_DEFAULT;

    void give_up() { bytes.reset(); }

    // Copies the next bytes into `buffer`; 0 at the end, or once the bytes
    // have been let go.
    gsize take(void* buffer, gsize count) {
        if (!bytes) return 0;
        gsize size = 0;
        const auto* data = static_cast<const guint8*>(g_bytes_get_data(bytes.get(), &size));
        // offset never passes size: with 10 bytes, offset 8 and count 4, n is 2; the next take
        // gives 0, the end of the stream.
        const gsize n = std::min(count, size - offset);
        if (n > 0) std::memcpy(buffer, data + offset, n);
        offset += n;
        return n;
    }
};

// The caller's buffer and count, kept as task data until the idle source fills them; freed with
// the task.
struct PendingRead {
    void* buffer;
    gsize count;
};

}  // namespace

}  // namespace quillane::gtk

// The instance holds its C++ state in place: built in init, destroyed in
// finalize.
struct QuillaneChannelStream {
    GInputStream parent;
    quillane::gtk::StreamState state;
};

struct QuillaneChannelStreamClass {
    GInputStreamClass parent_class;
};

G_DEFINE_TYPE(QuillaneChannelStream, quillane_channel_stream, G_TYPE_INPUT_STREAM)

namespace quillane::gtk {

namespace {

// Only for instances of this type: the state follows the parent instance inside
// QuillaneChannelStream.
StreamState& state_of(gpointer stream) { return reinterpret_cast<QuillaneChannelStream*>(stream)->state; }

gssize read_now(GInputStream* stream, void* buffer, gsize count, GCancellable* cancellable, GError** error) {
    StreamState& state = state_of(stream);
    // A cancelled read drops the bytes, so later reads answer 0.
    if (g_cancellable_set_error_if_cancelled(cancellable, error)) {
        state.give_up();
        return -1;
    }
    return static_cast<gssize>(state.take(buffer, count));
}

gboolean finish_read(gpointer data) {
    GTask* task = G_TASK(data);
    StreamState& state = state_of(g_task_get_source_object(task));
    // Cancellation is checked when the read completes, not when it was queued.
    if (g_task_return_error_if_cancelled(task)) {
        state.give_up();
        return G_SOURCE_REMOVE;
    }
    const auto* read = static_cast<const PendingRead*>(g_task_get_task_data(task));
    g_task_return_int(task, static_cast<gssize>(state.take(read->buffer, read->count)));
    return G_SOURCE_REMOVE;
}

// g_task_attach_source gives the source the task's priority and attaches it to the task's main
// context; the local handle then drops only its own reference.
void complete_when_idle(const GRef<GTask>& task) {
    // The source holds the task, and the task the stream, until it has run.
    const OwnedSource idle(g_idle_source_new());
    g_task_attach_source(task.get(), idle.get(), finish_read);
}

// The caller's io_priority is ignored: the stream's own priority decides when the read completes.
void read_later(GInputStream* stream, void* buffer, gsize count, int /*io_priority*/, GCancellable* cancellable,
                GAsyncReadyCallback callback, gpointer user_data) {
    const auto task = GRef<GTask>::adopt(g_task_new(stream, cancellable, callback, user_data));
    g_task_set_source_tag(task.get(), reinterpret_cast<gpointer>(read_later));
    g_task_set_priority(task.get(), state_of(stream).priority);
    g_task_set_task_data(task.get(), new PendingRead{buffer, count},
                         [](gpointer data) { delete static_cast<PendingRead*>(data); });
    complete_when_idle(task);
}

gssize read_finished(GInputStream*, GAsyncResult* result, GError** error) {
    return g_task_propagate_int(G_TASK(result), error);
}

gboolean close_now(GInputStream* stream, GCancellable*, GError**) {
    state_of(stream).give_up();
    return TRUE;
}

// Closing only lets the bytes go: done at once rather than on a thread.
void close_later(GInputStream* stream, int io_priority, GCancellable* cancellable, GAsyncReadyCallback callback,
                 gpointer user_data) {
    const auto task = GRef<GTask>::adopt(g_task_new(stream, cancellable, callback, user_data));
    g_task_set_source_tag(task.get(), reinterpret_cast<gpointer>(close_later));
    g_task_set_priority(task.get(), io_priority);
    state_of(stream).give_up();
    g_task_return_boolean(task.get(), TRUE);
}

gboolean close_finished(GInputStream*, GAsyncResult* result, GError** error) {
    return g_task_propagate_boolean(G_TASK(result), error);
}

}  // namespace

// g_object_new has already run init, so the state exists to be filled.
GRef<GInputStream> channel_stream_new(OwnedBytes bytes, gint priority) {
    auto stream = GRef<GInputStream>::adopt(G_INPUT_STREAM(g_object_new(quillane_channel_stream_get_type(), nullptr)));
    StreamState& state = state_of(stream.get());
    state.bytes = std::move(bytes);
    state.priority = priority;
    return stream;
}

}  // namespace quillane::gtk

static void quillane_channel_stream_init(QuillaneChannelStream* self) {
    new (&self->state) quillane::gtk::StreamState();
}

// The state is destroyed before the parent finalize frees the instance.
static void quillane_channel_stream_finalize(GObject* object) {
    reinterpret_cast<QuillaneChannelStream*>(object)->state.~StreamState();
    G_OBJECT_CLASS(quillane_channel_stream_parent_class)->finalize(object);
}

static void quillane_channel_stream_class_init(QuillaneChannelStreamClass* klass) {
    G_OBJECT_CLASS(klass)->finalize = quillane_channel_stream_finalize;
    GInputStreamClass* stream = G_INPUT_STREAM_CLASS(klass);
    stream->read_fn = quillane::gtk::read_now;
    stream->read_async = quillane::gtk::read_later;
    stream->read_finish = quillane::gtk::read_finished;
    stream->close_fn = quillane::gtk::close_now;
    stream->close_async = quillane::gtk::close_later;
    stream->close_finish = quillane::gtk::close_finished;
}
