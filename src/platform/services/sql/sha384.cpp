/*
 * Computes a SHA-384 digest with GLib's checksum API and copies the 48 raw digest bytes into a
 * fixed array.
 */
#include "platform/services/sql/sha384.hpp"

#include "platform/glib/holders.hpp"

namespace quillane::sql {

Sha384 sha384(std::string_view bytes) {
    OwnedChecksum checksum(g_checksum_new(G_CHECKSUM_SHA384));
    g_checksum_update(checksum.get(), reinterpret_cast<const guchar*>(bytes.data()), static_cast<gssize>(bytes.size()));
    Sha384 digest{};
    // The length starts at the array's size, which g_checksum_get_digest needs to be at least the
    // digest length.
    gsize length = digest.size();
    g_checksum_get_digest(checksum.get(), digest.data(), &length);
    return digest;
}

}  // namespace quillane::sql
