#include "platform/sim/SqliteDb.h"

#include <sqlite3.h>

#include <atomic>

namespace vc::sim {

[[noreturn]] void throwDb(sqlite3* db, int code) {
    throw DbFailure{code, db ? sqlite3_errmsg(db) : sqlite3_errstr(code)};
}

Statement::~Statement() {
    sqlite3_finalize(stmt_);
}

Statement& Statement::bind(int index, std::int64_t value) {
    const int rc = sqlite3_bind_int64(stmt_, index, value);
    if (rc != SQLITE_OK)
        throwDb(db_, rc);
    return *this;
}

Statement& Statement::bind(int index, std::string_view text) {
    const int rc = sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()),
                                     SQLITE_TRANSIENT);
    if (rc != SQLITE_OK)
        throwDb(db_, rc);
    return *this;
}

Statement& Statement::bindNull(int index) {
    const int rc = sqlite3_bind_null(stmt_, index);
    if (rc != SQLITE_OK)
        throwDb(db_, rc);
    return *this;
}

bool Statement::step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW)
        return true;
    reset();
    if (rc != SQLITE_DONE)
        throwDb(db_, rc);
    return false;
}

void Statement::run() {
    while (step()) {
    }
}

std::int64_t Statement::integer(int column) const {
    return sqlite3_column_int64(stmt_, column);
}

std::string Statement::text(int column) const {
    const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt_, column));
    const int size = sqlite3_column_bytes(stmt_, column);
    return data ? std::string(data, static_cast<std::size_t>(size)) : std::string();
}

std::optional<std::string> Statement::optionalText(int column) const {
    if (isNull(column))
        return std::nullopt;
    return text(column);
}

bool Statement::isNull(int column) const {
    return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

void Statement::reset() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

std::unique_ptr<Db> Db::open(const std::string& path, std::string& error) {
    sqlite3* raw = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    const int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
    if (rc != SQLITE_OK) {
        error = raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc);
        sqlite3_close(raw);
        return nullptr;
    }
    std::unique_ptr<Db> db(new Db(raw, path == ":memory:"));
    sqlite3_busy_timeout(raw, 10000);
    try {
        if (!db->inMemory()) {
            // WAL lets the tool poll while vcsim writes. Without syncing, a crashed process
            // still loses nothing (only a crash of the whole system could), and a poll stays
            // well under the 800 ms tick instead of waiting on the disk at every checkpoint.
            auto& mode = db->prepare("PRAGMA journal_mode=WAL");
            const bool wal = mode.step() && mode.text(0) == "wal";
            mode.reset();
            sqlite3_file* file = nullptr;
            if (wal &&
                sqlite3_file_control(raw, "main", SQLITE_FCNTL_FILE_POINTER, &file) == SQLITE_OK &&
                file && file->pMethods && file->pMethods->iVersion >= 2)
                db->walFile_ = file;
            db->exec("PRAGMA synchronous=OFF");
        }
    } catch (const DbFailure& failure) {
        error = failure.message;
        return nullptr;
    }
    return db;
}

Db::~Db() {
    statements_.clear();
    sqlite3_close(db_);
}

Statement& Db::prepare(std::string_view sql) {
    auto found = statements_.find(sql);
    if (found != statements_.end())
        return *found->second;
    sqlite3_stmt* stmt = nullptr;
    const int rc = sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()),
                                      SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
    if (rc != SQLITE_OK)
        throwDb(db_, rc);
    auto& slot = statements_[sql];
    slot = std::make_unique<Statement>(db_, stmt);
    return *slot;
}

void Db::exec(const char* sql) {
    char* message = nullptr;
    const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        DbFailure failure{rc, message ? message : sqlite3_errstr(rc)};
        sqlite3_free(message);
        throw failure;
    }
}

std::int64_t Db::lastInsertId() const {
    return sqlite3_last_insert_rowid(db_);
}

int Db::changes() const {
    return sqlite3_changes(db_);
}

std::int64_t Db::totalChanges() const {
    return sqlite3_total_changes64(db_);
}

std::int64_t Db::dataVersion() {
    auto& stmt = prepare("PRAGMA data_version");
    if (!stmt.step())
        throw DbFailure{0, "PRAGMA data_version gave no row"};
    const std::int64_t version = stmt.integer(0);
    stmt.reset();
    return version;
}

std::optional<Db::WalIndexHeader> Db::walIndexHeader() const {
    // The first 32 KiB region of the shared memory, which the connection has mapped since its
    // first transaction in WAL mode: asking for it again maps nothing and creates nothing.
    constexpr int kRegionSize = 32768;
    if (!walIndex_) {
        if (!walFile_)
            return std::nullopt;
        volatile void* region = nullptr;
        if (walFile_->pMethods->xShmMap(walFile_, 0, kRegionSize, 0, &region) != SQLITE_OK ||
            !region)
            return std::nullopt;
        walIndex_ = static_cast<const volatile std::uint64_t*>(region);
    }
    // Two copies, each 48 bytes on an 8-byte boundary: a writer rewrites the second, then the
    // first, so they differ while it is at it. SQLite's readers take the first, then the second,
    // and compare.
    const auto* shared = walIndex_;
    WalIndexHeader first{};
    WalIndexHeader second{};
    for (std::size_t i = 0; i < first.size(); ++i)
        first[i] = shared[i];
    std::atomic_thread_fence(std::memory_order_acquire);
    for (std::size_t i = 0; i < second.size(); ++i)
        second[i] = shared[first.size() + i];
    if (first != second)
        return std::nullopt;
    return first;
}

bool Db::inTransaction() const {
    return sqlite3_get_autocommit(db_) == 0;
}

Transaction::Transaction(Db& db, Kind kind) : db_(db) {
    db_.prepare(kind == Kind::Write ? "BEGIN IMMEDIATE" : "BEGIN").run();
    open_ = true;
}

Transaction::~Transaction() {
    if (open_) {
        try {
            db_.prepare("ROLLBACK").run();
        } catch (const DbFailure&) {
            // The connection rolls back by itself when a statement fails hard.
        }
    }
}

void Transaction::commit() {
    db_.prepare("COMMIT").run();
    open_ = false;
}

} // namespace vc::sim
