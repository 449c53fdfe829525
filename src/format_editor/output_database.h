#pragma once
// The new output database of a format whose output is a new database table:
// one table whose key is the auto-numbered "ID", followed by one column per
// output name of the item grid (name*N giving name1 .. nameN). The whole
// plan is checked before anything is touched; the database is built in a
// temporary file beside the target and renamed over it only when complete.
#include <cstdint>
#include <string>
#include <vector>

#include "base/interaction.h"
#include "format_editor/item_grid.h"
#include "platform/db/database.h"

namespace orvx::format_editor {

enum OutputDatabaseError : int {
    kErrNoTableName = 33003,    // the table name is empty
    kErrZeroRepeat = 33004,     // a repeat count that reads as 0
    kErrRepeatRange = 33005,    // a repeat count beyond 32767
    kErrDuplicateName = 33006,  // two columns of the same name (case ignored)
    kErrNoDatabasePath = 33007,
    kErrDatabaseInUse = 33008,  // the target is a database the program has open
};

// The message refusing `path` as a new output database because the program
// has that very file open (its own database or an attached output, however
// the path reaches it); empty when the path names no open database.
std::string databaseInUseMessage(const std::string& path);

// The description of one column to create.
struct clsMdbField {
    bool AllowZeroLength = false;
    std::string DefaultValue;
    std::string Name;
    std::int16_t OrdinalPosition = 0;
    bool Required = false;
    std::int32_t Size = 0;
    std::int16_t FieldType = 0;   // 4 long, 10 text, 12 memo
    std::int16_t Attributes = 0;  // 16 auto-increment
};

// The columns of the new table for the grid's rows: "ID" first, then each
// output name in grid order. Throws orvx::Error (33004 - 33006) when the
// plan cannot be built; an empty result means the grid has no output name.
std::vector<clsMdbField> planOutputColumns(const std::vector<GridRow>& rows);

// Creates a database file holding one table. Nothing is written at the
// target until commit(); a creator released without commit removes its
// temporary file.
class clsCreateMdb {
  public:
    clsCreateMdb() = default;
    ~clsCreateMdb();
    clsCreateMdb(const clsCreateMdb&) = delete;
    clsCreateMdb& operator=(const clsCreateMdb&) = delete;

    void fileName(const std::string& path) { path_ = path; }
    // Starts the new database for `path` (or the stored path) in a temporary
    // file beside it.
    void CreateMdb(const std::string& path = {});
    // Creates the table with its columns and its primary key "PrimaryKey"
    // over `keyFields`.
    void CreateTable(const std::string& table, const std::vector<clsMdbField>& fields,
                     const std::vector<std::string>& keyFields);
    // Closes the database and puts it in place of the target.
    void commit();

  private:
    std::string path_;
    std::string temp_;
    platform::db::Database db_;
};

// S_CreateOutputMdb: checks the whole plan (table name, at least one output
// column, repeat counts, unique names) and creates the database at `path`
// with the table `table`. Failures are shown through `ui` under `title`; a
// grid without output names creates nothing and says nothing. True when the
// database was created.
bool S_CreateOutputMdb(const std::string& path, const std::string& table,
                       const std::vector<GridRow>& rows, Interaction& ui, const std::string& title);

}  // namespace orvx::format_editor
