#include "platform/linux/mount_table.h"

#include <libmount.h>
#include <stdio.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <array>
#include <set>

#include "platform/hex_digits.h"

namespace vardle::linux_source {

namespace {

std::string text(const char* s) {
    return s ? s : "";
}

// File systems that hold no user data, beyond the ones libmount knows as pseudo.
constexpr std::array<std::string_view, 16> kPseudoTypes = {
    "tmpfs",      "devtmpfs",   "ramfs",           "overlay",
    "autofs",     "fusectl",    "fuse.gvfsd-fuse", "fuse.portal",
    "fuse.lxcfs", "squashfuse", "fuse.snapfuse",   "fuse.xdg-document-portal",
    "efivarfs",   "nsfs",       "binfmt_misc",     "rpc_pipefs"};

// Shares served by another machine that libmount does not count as network file systems.
constexpr std::array<std::string_view, 9> kShareTypes = {
    "fuse.sshfs",     "fuse.rclone", "fuse.s3fs", "davfs",   "fuse.davfs2",
    "fuse.glusterfs", "fuse.ceph",   "9p",        "virtiofs"};

template <size_t N>
bool listed(const std::array<std::string_view, N>& list, std::string_view type) {
    return std::find(list.begin(), list.end(), type) != list.end();
}

bool startsWith(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

}  // namespace

std::vector<MountEntry> parseMountInfo(std::string_view bytes) {
    std::vector<MountEntry> entries;
    if (bytes.empty() || bytes.size() > kMountTableLimit) return entries;
    // libmount reads the mountinfo format from a stream; NUL bytes can't be part of it.
    std::string copy(bytes);
    std::replace(copy.begin(), copy.end(), '\0', ' ');
    FILE* f = fmemopen(copy.data(), copy.size(), "r");
    if (!f) return entries;
    libmnt_table* table = mnt_new_table();
    if (!table) {
        fclose(f);
        return entries;
    }
    mnt_table_parse_stream(table, f, "mountinfo");
    fclose(f);
    libmnt_iter* it = mnt_new_iter(MNT_ITER_FORWARD);
    libmnt_fs* fs = nullptr;
    while (it && mnt_table_next_fs(table, it, &fs) == 0) {
        MountEntry e;
        e.id = mnt_fs_get_id(fs);
        dev_t dev = mnt_fs_get_devno(fs);
        e.major = major(dev);
        e.minor = minor(dev);
        e.root = text(mnt_fs_get_root(fs));
        e.target = text(mnt_fs_get_target(fs));
        e.fsType = text(mnt_fs_get_fstype(fs));
        e.source = text(mnt_fs_get_source(fs));
        e.fsOptions = text(mnt_fs_get_fs_options(fs));
        e.networkType = mnt_fs_is_netfs(fs) != 0 || listed(kShareTypes, e.fsType);
        e.pseudoType =
            !e.networkType && (mnt_fs_is_pseudofs(fs) != 0 || listed(kPseudoTypes, e.fsType));
        // A line of another format (an fstab line) has no mount point of its own.
        if (!e.target.empty() && e.target.front() == '/') entries.push_back(std::move(e));
    }
    mnt_free_iter(it);
    mnt_unref_table(table);
    return entries;
}

std::vector<VolumeCandidate> volumeCandidates(const std::vector<MountEntry>& table) {
    std::vector<VolumeCandidate> out, images;
    std::set<std::string> seen;
    auto key = [](const MountEntry& e) {
        // A device is known by its path; a file system without one by its device number.
        if (!e.source.empty() && e.source != "none") return e.source;
        return std::to_string(e.major) + ":" + std::to_string(e.minor);
    };

    // The root file system: the last mount on "/", as a later one hides the ones below.
    const MountEntry* root = nullptr;
    for (auto& e : table)
        if (e.target == "/") root = &e;
    if (root) {
        out.push_back({*root, VolumeKind::Root});
        seen.insert(key(*root));
    }

    for (auto& e : table) {
        if (&e == root || e.target == "/") continue;
        bool loop = e.major == kLoopMajor || startsWith(e.source, "/dev/loop");
        VolumeKind kind;
        if (e.networkType)
            kind = VolumeKind::Network;
        else if (loop)
            kind = VolumeKind::DiskImage;
        else if (!e.pseudoType && (startsWith(e.source, "/dev/") || e.fsType == "zfs"))
            kind = VolumeKind::Block;
        else
            continue;
        // A bind mount of a part of a volume (a file or a folder of it) is not a volume of its
        // own; a subvolume is mounted the same way and is one.
        if (e.root != "/" && e.fsOptions.find("subvol") == std::string::npos) continue;
        if (!seen.insert(key(e)).second) continue;
        (kind == VolumeKind::DiskImage ? images : out).push_back({e, kind});
    }
    out.insert(out.end(), images.begin(), images.end());
    return out;
}

std::string decodeUdevEscapes(std::string_view encoded) {
    auto hex = hexDigitValue;
    std::string out;
    for (size_t i = 0; i < encoded.size(); ++i) {
        if (encoded[i] == '\\' && i + 3 < encoded.size() && encoded[i + 1] == 'x' &&
            hex(encoded[i + 2]) >= 0 && hex(encoded[i + 3]) >= 0) {
            out += static_cast<char>(hex(encoded[i + 2]) * 16 + hex(encoded[i + 3]));
            i += 3;
        } else {
            out += encoded[i];
        }
    }
    return out;
}

}  // namespace vardle::linux_source
