/*
 * Converts names, replica ids and the sync_state row between stored bytes and C++ values, and
 * works out a text that identifies the machine. ReadState takes its row apart with ReplicaFrom,
 * and MachineIdentity falls back on HostName. Call HasJoined first where a store may not have
 * joined: ReadState queries a table that exists only in a joined store. Failures come back as a
 * Status or an empty optional.
 */
#include "sync/joined_store.h"

#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace vantorel::sync::joined {

// The span borrows the text's memory, so the text must outlive it and any Parameter made from it.
std::span<const std::uint8_t> Bytes(std::string_view text)
{
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::vector<std::uint8_t> NameBytes(std::u16string_view name)
{
    std::vector<std::uint8_t> bytes;
    bytes.reserve(name.size() * 2);
    // Low byte first whatever the machine's own byte order: 'A' (0x0041) becomes 41 00.
    for (char16_t unit : name) {
        bytes.push_back(static_cast<std::uint8_t>(unit));
        bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    return bytes;
}

std::u16string NameFromBytes(std::span<const std::uint8_t> bytes)
{
    std::u16string name;
    name.reserve(bytes.size() / 2);
    // Testing i + 1 keeps the pair inside the span; an odd last byte is dropped, so 41 00 42 gives
    // just "A".
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        name.push_back(static_cast<char16_t>(bytes[i] | bytes[i + 1] << 8));
    }
    return name;
}

std::optional<ReplicaId> ReplicaFrom(std::span<const std::uint8_t> bytes)
{
    ReplicaId replica{};
    // The length must match before the copy, which would otherwise read past the end of a short
    // blob.
    if (bytes.size() != replica.size())
        return std::nullopt;
    std::memcpy(replica.data(), bytes.data(), replica.size());
    return replica;
}

namespace {

// The 32 hexadecimal digits of a machine-id file's first line; none for a
// file that is not there or does not hold them.
std::optional<std::string> MachineIdIn(const char* path)
{
    std::ifstream in(path);
    char line[33] = {};
    // A read of fewer than 32 bytes fails, so a short or absent file ends here.
    if (!in.read(line, 32))
        return std::nullopt;
    for (const char digit : std::string_view(line, 32)) {
        if (!std::isxdigit(static_cast<unsigned char>(digit)))
            return std::nullopt;
    }
    return std::string(line, 32);
}

}  // namespace

std::string MachineIdentity()
{
    if (const char* given = std::getenv("VANTOREL_MACHINE_ID"); given && *given)
        return std::string(given).substr(0, 64);
    for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        if (std::optional<std::string> id = MachineIdIn(path))
            return *id;
    }
    // The prefix holds a space, so a host name can't pass for a machine id of 32 hexadecimal
    // digits.
    if (std::optional<std::string> name = HostName())
        return "host " + *name;
    return {};
}

std::optional<std::string> HostName()
{
    char name[256] = {};
    // Holding back one byte of the zeroed buffer keeps the name terminated even when gethostname
    // cuts it short.
    if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0')
        return std::nullopt;
    return std::string(name);
}

Result<bool> HasJoined(sqlite::Database& db)
{
    Result<sqlite::Statement> query =
        db.Prepare("SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND name = 'sync_state'");
    if (!query)
        return query.status();
    Result<std::optional<std::int64_t>> count = query->RunForInt();
    if (!count)
        return count.status();
    return count->value_or(0) > 0;
}

Status Failed(ObjectStore& store, const std::string& doing, const Status& why)
{
    return why.WithMessage("cannot " + doing + " for the store \"" + store.path().string() + "\": " + why.message());
}

Result<State> ReadState(sqlite::Database& db)
{
    Result<sqlite::Statement> query = db.Prepare("SELECT replica, clock, next_file, machine FROM sync_state");
    if (!query)
        return query.status();
    Result<bool> row = query->Step();
    if (!row)
        return row.status();
    if (!*row)
        return Status::Error("the store's sync state is missing");
    const std::optional<ReplicaId> replica = ReplicaFrom(query->ColumnBlob(0));
    if (!replica)
        return Status::Error("the store's replica id is damaged");
    const std::span<const std::uint8_t> machine = query->ColumnBlob(3);
    // The machine's bytes are copied into the State, so it doesn't depend on the statement, which
    // ends with this call.
    return State{*replica, static_cast<Stamp>(query->ColumnInt(1)), static_cast<std::uint64_t>(query->ColumnInt(2)),
                 std::string(machine.begin(), machine.end())};
}

Status Run(sqlite::Statement& statement, std::initializer_list<Parameter> parameters)
{
    // SQLite numbers parameters from 1, so the list must follow the order of the statement's
    // placeholders.
    int index = 1;
    for (const Parameter& parameter : parameters) {
        Status bound = Status::Ok();
        if (const auto* value = std::get_if<std::int64_t>(&parameter)) {
            bound = statement.Bind(index, *value);
        } else if (const auto* blob = std::get_if<std::span<const std::uint8_t>>(&parameter)) {
            bound = statement.Bind(index, *blob);
        } else {
            bound = statement.Bind(index, std::optional<std::int64_t>());
        }
        if (!bound) {
            statement.Reset();
            return bound;
        }
        ++index;
    }
    return statement.Run();
}

}  // namespace vantorel::sync::joined
