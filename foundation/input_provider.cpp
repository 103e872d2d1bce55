/*
 * Wraps texts and files as providers and queues them in a pool. The add functions each build a
 * provider and pass it to append; get then moves the oldest one from pending_ to taken_. Adding a
 * file only stores its path, so a missing file shows up when its data or size is asked for.
 */
#include "foundation/input_provider.hpp"

#include "foundation/file.hpp"
#include "foundation/static_init.hpp"

#include <fstream>
#include <functional>
#include <mutex>

namespace nox {

namespace {

// Shared by all pools.
VELMOR_CONSTINIT std::mutex input_pool_mutex;

std::string hash_id(std::string const& data)
{
    return "stream_" + std::to_string(static_cast<std::uint64_t>(std::hash<std::string>{}(data)));
}

} // namespace

StringProvider::StringProvider(std::string const& id, std::string const& data) : id_(id), data_(data) {}

StringProvider::StringProvider(std::string const& data) : id_(hash_id(data)), data_(data) {}

std::string const& StringProvider::type() const
{
    // Static because type() returns a reference, which must outlive the call.
    static std::string const kind(object_type);
    return kind;
}

FileProvider::FileProvider(std::string const& path) : path_(path) {}

std::string const& FileProvider::type() const
{
    static std::string const kind(object_type);
    return kind;
}

std::string FileProvider::get_data() const
{
    return nox::file::load(get_id().c_str());
}

std::int64_t FileProvider::size() const
{
    std::ifstream in(get_id(), std::ios::in | std::ios::binary);
    // If opening failed, seekg does nothing and tellg gives -1, so no separate check is needed.
    in.seekg(0, std::ios::end);
    return static_cast<std::int64_t>(in.tellg());
}

void InputPool::append(std::shared_ptr<IInputProvider> provider)
{
    std::lock_guard<std::mutex> const lock(input_pool_mutex);
    pending_.push_back(std::move(provider));
}

void InputPool::add_data(std::string const& id, std::string const& data)
{
    append(std::make_shared<StringProvider>(id, data));
}

void InputPool::add_data(std::string const& data)
{
    append(std::make_shared<StringProvider>(data));
}

void InputPool::add_file(std::string const& path)
{
    append(std::make_shared<FileProvider>(path));
}

std::shared_ptr<InputPool::Taken> InputPool::get()
{
    std::lock_guard<std::mutex> const lock(input_pool_mutex);
    if (pending_.empty()) {
        return nullptr;
    }
    // The provider pointer is copied into the record before erase destroys its slot.
    auto record = std::make_shared<Taken>(std::string(), pending_.front(), false);
    pending_.erase(pending_.begin());
    taken_.push_back(record);
    // The caller and taken_ share this record, so what the caller writes into it shows through
    // taken(); the mutex does not cover such writes.
    return record;
}

std::vector<std::shared_ptr<IInputProvider>> InputPool::pending() const
{
    std::lock_guard<std::mutex> const lock(input_pool_mutex);
    return pending_;
}

std::vector<std::shared_ptr<InputPool::Taken>> InputPool::taken() const
{
    std::lock_guard<std::mutex> const lock(input_pool_mutex);
    return taken_;
}

} // namespace nox
