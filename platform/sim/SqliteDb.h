// A thin RAII layer over one SQLite connection: cached prepared statements and transactions.
// Failures inside the simulated machine are thrown as DbFailure and caught at the ServiceApi
// boundary, where they become Windows error codes; nothing here escapes the machine.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

struct sqlite3;
struct sqlite3_file;
struct sqlite3_stmt;

namespace vc::sim {

struct DbFailure {
    int code = 0;
    std::string message;
};

class Statement {
public:
    Statement(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement();

    Statement& bind(int index, std::int64_t value);
    Statement& bind(int index, std::string_view text);
    Statement& bindNull(int index);

    // True while a row is available; false when done. Resets itself once done.
    bool step();
    // Runs a statement that yields no rows (or ignores them) and resets it.
    void run();

    std::int64_t integer(int column) const;
    std::string text(int column) const;
    std::optional<std::string> optionalText(int column) const;
    bool isNull(int column) const;

    void reset();

private:
    sqlite3* db_;
    sqlite3_stmt* stmt_;
};

class Db {
public:
    // Opens (creating) the database file; ":memory:" gives a private in-memory database.
    static std::unique_ptr<Db> open(const std::string& path, std::string& error);
    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;
    ~Db();

    // A statement prepared once per connection and reused; it comes back reset and unbound.
    Statement& prepare(std::string_view sql);
    void exec(const char* sql);
    std::int64_t lastInsertId() const;
    int changes() const;
    // Rows this connection has changed since it opened; counts only this connection's writes.
    std::int64_t totalChanges() const;
    // Changes when another connection (in this process or another) commits, and only then.
    std::int64_t dataVersion();
    // The header of the write-ahead log's index, where SQLite keeps it in memory shared by every
    // connection to the file: each commit rewrites it, and a connection's data version moves
    // when it finds it changed. Read without a transaction or a system call. None without a
    // write-ahead log (a database in memory), or while a writer is halfway through it.
    using WalIndexHeader = std::array<std::uint64_t, 6>;
    std::optional<WalIndexHeader> walIndexHeader() const;
    bool inTransaction() const;
    bool inMemory() const { return inMemory_; }

private:
    explicit Db(sqlite3* db, bool inMemory) : db_(db), inMemory_(inMemory) {}
    sqlite3* db_;
    bool inMemory_;
    sqlite3_file* walFile_ = nullptr; // the database file, once it is in WAL mode
    // The index's first region, once mapped. A region stays mapped at one address until the
    // connection lets go of the log (xShmUnmap, when it closes), as SQLite's own log reader
    // relies on when it keeps the pages it has mapped.
    mutable const volatile std::uint64_t* walIndex_ = nullptr;
    std::unordered_map<std::string_view, std::unique_ptr<Statement>> statements_;
};

// BEGIN ... COMMIT; rolled back unless committed. Writers take the write lock at the start so
// that two processes never deadlock upgrading a read lock.
class Transaction {
public:
    enum class Kind { Read, Write };
    Transaction(Db& db, Kind kind);
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    ~Transaction();
    void commit();
    bool open() const { return open_; }

private:
    Db& db_;
    bool open_ = false;
};

[[noreturn]] void throwDb(sqlite3* db, int code);

} // namespace vc::sim
