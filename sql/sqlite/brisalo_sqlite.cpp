// The SQLite loadable extension: Kadrimo's and Fenlowa's answers as scalar
// functions, the composite ones as JSON text that SQLite's JSON functions read.
#include "rules/idcore.h"
#include "sql/answers.h"

#include <sqlite3ext.h>

#include <exception>
#include <new>
#include <string>
#include <string_view>

SQLITE_EXTENSION_INIT1

namespace {

using brisalo::sql::IdAnswer;
using brisalo::sql::PhoneAnswer;

// The text of argument `i`, or none for NULL (every function gives NULL for a NULL argument).
bool TextArgs(int argc, sqlite3_value** argv, std::string_view* first) {
  for (int i = 0; i < argc; ++i)
    if (sqlite3_value_type(argv[i]) == SQLITE_NULL) return false;
  const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
  if (text == nullptr) return false;
  *first = std::string_view(text, static_cast<std::size_t>(sqlite3_value_bytes(argv[0])));
  return true;
}

bool HistoryArg(int argc, sqlite3_value** argv) {
  return argc > 1 && sqlite3_value_int(argv[1]) != 0;
}

void ResultText(sqlite3_context* context, std::string_view text) {
  // An empty view may have no bytes at all, which SQLite would take for NULL.
  sqlite3_result_text64(context, text.empty() ? "" : text.data(), text.size(), SQLITE_TRANSIENT,
                        SQLITE_UTF8);
}

// Runs one call's work; memory running out is SQLite's out-of-memory error,
// anything else an error with its message. No input is such a fault.
template <class Work>
void Guarded(sqlite3_context* context, int argc, sqlite3_value** argv, Work work) {
  try {
    std::string_view text;
    if (!TextArgs(argc, argv, &text)) {
      sqlite3_result_null(context);
      return;
    }
    work(text);
  } catch (const std::bad_alloc&) {
    sqlite3_result_error_nomem(context);
  } catch (const std::exception& error) {
    sqlite3_result_error(context, error.what(), -1);
  }
}

void IdValid(sqlite3_context* context, int argc, sqlite3_value** argv) {
  Guarded(context, argc, argv, [&](std::string_view text) {
    // The verdict alone: no cell is made.
    char number[18];
    const brisalo::Verdict verdict = brisalo::Form18AndJudge(brisalo::sql::IdEntry(text), number);
    if (verdict.WrongShape()) {
      sqlite3_result_null(context);
    } else {
      sqlite3_result_int(context, verdict.Valid() ? 1 : 0);
    }
  });
}

void IdInfo(sqlite3_context* context, int argc, sqlite3_value** argv) {
  Guarded(context, argc, argv, [&](std::string_view text) {
    ResultText(context, IdJson(brisalo::sql::AnswerId(text, HistoryArg(argc, argv))));
  });
}

// One cell of an entry, UTF-8.
template <int kColumn>
void IdCell(sqlite3_context* context, int argc, sqlite3_value** argv) {
  Guarded(context, argc, argv, [&](std::string_view text) {
    const brisalo::EntryCells cells(brisalo::sql::IdEntry(text), HistoryArg(argc, argv));
    ResultText(context, brisalo::sql::LastingUtf8(cells.Cell(kColumn)));
  });
}

void IdBirth(sqlite3_context* context, int argc, sqlite3_value** argv) {
  Guarded(context, argc, argv, [&](std::string_view text) {
    const brisalo::EntryCells cells(brisalo::sql::IdEntry(text), false);
    const auto date = brisalo::sql::BirthDateOf(cells);
    if (date) {
      ResultText(context, brisalo::sql::IsoDate(*date));
    } else {
      sqlite3_result_null(context);
    }
  });
}

void IdMask(sqlite3_context* context, int argc, sqlite3_value** argv) {
  Guarded(context, argc, argv,
          [&](std::string_view text) { ResultText(context, brisalo::sql::MaskedEntry(text)); });
}

void PhoneInfo(sqlite3_context* context, int argc, sqlite3_value** argv) {
  Guarded(context, argc, argv, [&](std::string_view text) {
    ResultText(context, PhoneJson(brisalo::sql::AnswerPhone(text)));
  });
}

template <std::string_view PhoneAnswer::*kCell>
void PhoneCell(sqlite3_context* context, int argc, sqlite3_value** argv) {
  Guarded(context, argc, argv, [&](std::string_view text) {
    ResultText(context, brisalo::sql::AnswerPhone(text).*kCell);
  });
}

struct Function {
  const char* name;
  int args;
  void (*call)(sqlite3_context*, int, sqlite3_value**);
};

// Every answer depends on its arguments alone (the tables are built in), and
// none has effects: deterministic and innocuous.
constexpr Function kFunctions[] = {
    {"cn_id_valid", 1, IdValid},
    {"cn_id_info", 1, IdInfo},
    {"cn_id_info", 2, IdInfo},
    {"cn_id_upgrade", 1, IdCell<brisalo::EntryList::kNumber18>},
    {"cn_id_mask", 1, IdMask},
    {"cn_id_region", 1, IdCell<brisalo::EntryList::kRegion>},
    {"cn_id_region", 2, IdCell<brisalo::EntryList::kRegion>},
    {"cn_id_birth", 1, IdBirth},
    {"cn_id_sex", 1, IdCell<brisalo::EntryList::kSex>},
    {"cn_phone_info", 1, PhoneInfo},
    {"cn_phone_number", 1, PhoneCell<&PhoneAnswer::number>},
    {"cn_phone_place", 1, PhoneCell<&PhoneAnswer::place>},
    {"cn_phone_carrier", 1, PhoneCell<&PhoneAnswer::carrier>},
    {"cn_phone_note", 1, PhoneCell<&PhoneAnswer::note>},
};

int Register(sqlite3* db, char** message) {
  for (const Function& function : kFunctions) {
    const int result = sqlite3_create_function_v2(
        db, function.name, function.args, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS,
        nullptr, function.call, nullptr, nullptr, nullptr);
    if (result != SQLITE_OK) {
      if (message != nullptr) *message = sqlite3_mprintf("cannot register %s", function.name);
      return result;
    }
  }
  return SQLITE_OK;
}

}  // namespace

// The entry point `.load libbrisalo_sqlite` finds by the file's name, and the
// generic one.
extern "C" [[gnu::visibility("default")]] int sqlite3_brisalosqlite_init(
    sqlite3* db, char** message, const sqlite3_api_routines* api) {
  SQLITE_EXTENSION_INIT2(api);
  return Register(db, message);
}

extern "C" [[gnu::visibility("default")]] int sqlite3_extension_init(
    sqlite3* db, char** message, const sqlite3_api_routines* api) {
  SQLITE_EXTENSION_INIT2(api);
  return Register(db, message);
}
