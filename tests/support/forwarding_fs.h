// A host file system that hands every call on to another one; tests override the calls
// whose failures they stage.
#pragma once

#include "platform/host_fs.h"

namespace jx::test {

// Arguments, results and out-parameters pass through untouched, and the wrapper keeps no state but
// the reference. An override that returns without calling m_real keeps that call from the wrapped
// file system altogether. Calls the wrapped object makes on itself stay inside it and don't reach
// overrides made here.
class ForwardingHostFs : public HostFs {
  public:
    // Only a reference is kept, so `real` must outlive this object. A ForwardingHostFs passed
    // under its own type matches the deleted copy constructor better than this one and does not
    // compile, hence the need for a HostFs&.
    explicit ForwardingHostFs(HostFs& real) : m_real(real) {}
    // Never copied: a copy would hand on to the first one's file system, past any calls it
    // overrides. To wrap one forwarding file system in another, pass it as a HostFs&.
    ForwardingHostFs(const ForwardingHostFs&) = delete;
    ForwardingHostFs& operator=(const ForwardingHostFs&) = delete;

    // The wrapped file system calls `visit` itself; to drop or change entries, an override has to
    // pass on a callback of its own.
    int scan_dir(const std::string& dir,
                 const std::function<bool(const ScannedEntry&)>& visit) override {
        return m_real.scan_dir(dir, visit);
    }
    int dir_stamp(const std::string& dir, DirStamp& out) override {
        return m_real.dir_stamp(dir, out);
    }
    int kind_of(const std::string& path, EntryKind& kind) override {
        return m_real.kind_of(path, kind);
    }
    bool is_executable(const std::string& path) override { return m_real.is_executable(path); }
    int can_enter(const std::string& dir) override { return m_real.can_enter(dir); }
    bool is_hidden(const std::string& dir, std::string_view name) override {
        return m_real.is_hidden(dir, name);
    }
    int status(const std::string& path, FileStatus& out) override {
        return m_real.status(path, out);
    }
    int resolve_links(const std::string& path, std::string& out) override {
        return m_real.resolve_links(path, out);
    }
    // The handle is filled in by m_real and means something only there. An override that makes up
    // its own handle must also override the calls that take it, such as read and close, or m_real
    // receives a handle it never gave out.
    int open_read(const std::string& path, int& handle) override {
        return m_real.open_read(path, handle);
    }
    int open_write(const std::string& path, bool exclusive, int& handle) override {
        return m_real.open_write(path, exclusive, handle);
    }
    int create_private(const std::string& path, unsigned mode, int& handle) override {
        return m_real.create_private(path, mode, handle);
    }
    int claim_private(int handle, const std::string& path) override {
        return m_real.claim_private(handle, path);
    }
    int read(int handle, void* buffer, std::size_t size, std::size_t& got) override {
        return m_real.read(handle, buffer, size, got);
    }
    // An override can stage a short write by forwarding a smaller size: asked for 100 bytes, it
    // passes 40, and `put` then reports on those 40.
    int write(int handle, const void* buffer, std::size_t size, std::size_t& put) override {
        return m_real.write(handle, buffer, size, put);
    }
    int truncate(int handle) override { return m_real.truncate(handle); }
    int set_length(int handle, std::size_t length) override {
        return m_real.set_length(handle, length);
    }
    int reserve(int handle, std::size_t length) override { return m_real.reserve(handle, length); }
    int sync(int handle) override { return m_real.sync(handle); }
    int close(int handle) override { return m_real.close(handle); }
    int set_owner(int handle, unsigned uid, unsigned gid) override {
        return m_real.set_owner(handle, uid, gid);
    }
    bool can_give_owner(unsigned uid, unsigned gid) override {
        return m_real.can_give_owner(uid, gid);
    }
    int set_mode(int handle, unsigned mode) override { return m_real.set_mode(handle, mode); }
    int rename(const std::string& from, const std::string& to) override {
        return m_real.rename(from, to);
    }
    int remove(const std::string& path) override { return m_real.remove(path); }
    int remove_unused(const std::string& path) override { return m_real.remove_unused(path); }
    int sync_dir(const std::string& dir) override { return m_real.sync_dir(dir); }
    int sync_file_system(const std::string& dir) override { return m_real.sync_file_system(dir); }
    // Returns nothing, so an override can't report a failure through a result here.
    void finish_deferred() override { m_real.finish_deferred(); }

  protected:
    // Protected so that an override can still reach the wrapped file system, for instance to fail
    // the first call and forward the second.
    HostFs& m_real;
};

}  // namespace jx::test
