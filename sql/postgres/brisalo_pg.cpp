// The PostgreSQL extension's functions: Kadrimo's and Fenlowa's answers for one
// value, in the database's encoding. The core's work happens in C++ frames
// that PostgreSQL's errors never cross: its results are copied into the
// server's memory only after them, and a C++ fault becomes an error there.
#include "rules/idcore.h"
#include "sql/answers.h"
#include "text/textform.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <string_view>

// The module is built with hidden symbols: what the server looks up is shown.
#pragma GCC visibility push(default)
extern "C" {
#include "postgres.h"

#include "access/htup_details.h"
#include "catalog/namespace.h"
#include "fmgr.h"
#include "funcapi.h"
#include "lib/stringinfo.h"
#include "mb/pg_wchar.h"
#include "miscadmin.h"
#include "utils/builtins.h"
#include "utils/date.h"
#include "utils/datetime.h"

PG_MODULE_MAGIC;

PG_FUNCTION_INFO_V1(cn_id_valid);
PG_FUNCTION_INFO_V1(cn_id_info);
PG_FUNCTION_INFO_V1(cn_id_upgrade);
PG_FUNCTION_INFO_V1(cn_id_mask);
PG_FUNCTION_INFO_V1(cn_phone_info);
}
#pragma GCC visibility pop

namespace {

// A text argument in UTF-8, as the core's answers take it: the database's
// bytes where it is UTF-8 (or SQL_ASCII), else PostgreSQL's own conversion.
std::string_view Utf8Arg(FunctionCallInfo fcinfo, int i) {
  text* value = PG_GETARG_TEXT_PP(i);
  const char* bytes = VARDATA_ANY(value);
  const int size = static_cast<int>(VARSIZE_ANY_EXHDR(value));
  const int encoding = GetDatabaseEncoding();
  if (encoding == PG_UTF8 || encoding == PG_SQL_ASCII) return {bytes, static_cast<size_t>(size)};
  // The bytes themselves when no conversion was needed, with no NUL after them.
  char* utf8 = pg_server_to_any(bytes, size, PG_UTF8);
  if (utf8 == bytes) return {bytes, static_cast<size_t>(size)};
  return {utf8, std::strlen(utf8)};
}

// UTF-8 text as a value of the database's encoding. A character that
// encoding lacks becomes "?", as the project's codec writes one the code page
// lacks: an answer never fails a query.
Datum TextOf(std::string_view utf8) {
  const int encoding = GetDatabaseEncoding();
  const int size = static_cast<int>(utf8.size());
  if (encoding == PG_UTF8 || encoding == PG_SQL_ASCII || brisalo::IsAscii(utf8))
    return PointerGetDatum(cstring_to_text_with_len(utf8.data(), size));
  // Looked up once per server process, whose database never changes; a plain
  // variable, as a catalog error may leave this function at any point.
  static Oid proc = InvalidOid;
  if (!OidIsValid(proc)) proc = FindDefaultConversionProc(PG_UTF8, encoding);
  if (!OidIsValid(proc)) {
    char* server = pg_any_to_server(utf8.data(), size, PG_UTF8);
    if (server == utf8.data()) return PointerGetDatum(cstring_to_text_with_len(server, size));
    return PointerGetDatum(cstring_to_text(server));
  }
  StringInfoData out;
  initStringInfo(&out);
  auto* from = reinterpret_cast<unsigned char*>(const_cast<char*>(utf8.data()));
  int left = size;
  while (left > 0) {
    enlargeStringInfo(&out, left * MAX_CONVERSION_GROWTH + 1);
    const int done = pg_do_encoding_conversion_buf(
        proc, PG_UTF8, encoding, from, left, reinterpret_cast<unsigned char*>(out.data + out.len),
        out.maxlen - out.len, true);
    out.len += static_cast<int>(std::strlen(out.data + out.len));
    from += done;
    left -= done;
    if (left > 0) {
      appendStringInfoChar(&out, '?');
      const int skip = std::min(left, pg_utf_mblen(from));
      from += skip;
      left -= skip;
    }
  }
  return PointerGetDatum(cstring_to_text_with_len(out.data, out.len));
}

// Why the core's work failed, kept until its C++ frames are left.
struct Fault {
  bool memory = false;
  char message[256] = {};
};

// Runs the core's work; gives false with the fault kept when it threw.
template <class Work>
bool Run(Fault& fault, Work&& work) noexcept {
  try {
    work();
    return true;
  } catch (const std::bad_alloc&) {
    fault.memory = true;
  } catch (const std::exception& error) {
    std::strncpy(fault.message, error.what(), sizeof fault.message - 1);
  } catch (...) {
    std::strncpy(fault.message, "unknown fault", sizeof fault.message - 1);
  }
  return false;
}

[[noreturn]] void Raise(const Fault& fault) {
  if (fault.memory) ereport(ERROR, (errcode(ERRCODE_OUT_OF_MEMORY), errmsg("out of memory")));
  ereport(ERROR, (errcode(ERRCODE_INTERNAL_ERROR), errmsg("brisalo: %s", fault.message)));
  pg_unreachable();
}

// The tuple descriptor of a function's composite result, made once per call site.
TupleDesc ResultDesc(FunctionCallInfo fcinfo) {
  if (fcinfo->flinfo->fn_extra == nullptr) {
    TupleDesc desc;
    if (get_call_result_type(fcinfo, nullptr, &desc) != TYPEFUNC_COMPOSITE)
      ereport(ERROR,
              (errcode(ERRCODE_FEATURE_NOT_SUPPORTED),
               errmsg("function returning a record called in a context that cannot take it")));
    MemoryContext old = MemoryContextSwitchTo(fcinfo->flinfo->fn_mcxt);
    desc = BlessTupleDesc(CreateTupleDescCopy(desc));
    MemoryContextSwitchTo(old);
    fcinfo->flinfo->fn_extra = desc;
  }
  return static_cast<TupleDesc>(fcinfo->flinfo->fn_extra);
}

}  // namespace

#pragma GCC visibility push(default)
extern "C" {

Datum cn_id_valid(PG_FUNCTION_ARGS) {
  CHECK_FOR_INTERRUPTS();
  const std::string_view arg = Utf8Arg(fcinfo, 0);
  Fault fault;
  int valid = -1;
  if (!Run(fault, [&] {
        // The verdict alone: no cell is made.
        char number[18];
        const brisalo::Verdict verdict =
            brisalo::Form18AndJudge(brisalo::sql::IdEntry(arg), number);
        if (!verdict.WrongShape()) valid = verdict.Valid() ? 1 : 0;
      }))
    Raise(fault);
  if (valid < 0) PG_RETURN_NULL();
  PG_RETURN_BOOL(valid == 1);
}

Datum cn_id_info(PG_FUNCTION_ARGS) {
  CHECK_FOR_INTERRUPTS();
  const std::string_view arg = Utf8Arg(fcinfo, 0);
  const bool history = PG_NARGS() > 1 && PG_GETARG_BOOL(1);
  TupleDesc desc = ResultDesc(fcinfo);
  Fault fault;
  brisalo::sql::IdAnswer answer;
  if (!Run(fault, [&] { answer = brisalo::sql::AnswerId(arg, history); })) Raise(fault);
  Datum values[6];
  bool nulls[6] = {};
  values[0] = TextOf(answer.region);
  if (answer.birth) {
    values[1] = DateADTGetDatum(date2j(answer.birth->year, answer.birth->month, answer.birth->day) -
                                POSTGRES_EPOCH_JDATE);
  } else {
    nulls[1] = true;
  }
  values[2] = TextOf(answer.sex);
  values[3] = TextOf(answer.Number18());
  if (answer.valid) {
    values[4] = BoolGetDatum(*answer.valid);
  } else {
    nulls[4] = true;
  }
  if (answer.reason.empty()) {
    nulls[5] = true;
  } else {
    values[5] = TextOf(answer.reason);
  }
  PG_RETURN_DATUM(HeapTupleGetDatum(heap_form_tuple(desc, values, nulls)));
}

Datum cn_id_upgrade(PG_FUNCTION_ARGS) {
  CHECK_FOR_INTERRUPTS();
  const std::string_view arg = Utf8Arg(fcinfo, 0);
  Fault fault;
  char number[18];
  std::size_t size = 0;
  if (!Run(fault, [&] {
        const brisalo::EntryCells cells(brisalo::sql::IdEntry(arg), false);
        const std::string_view cell = cells.Cell(brisalo::EntryList::kNumber18);
        size = std::min(cell.size(), sizeof number);
        std::memcpy(number, cell.data(), size);
      }))
    Raise(fault);
  PG_RETURN_DATUM(TextOf({number, size}));
}

Datum cn_id_mask(PG_FUNCTION_ARGS) {
  CHECK_FOR_INTERRUPTS();
  const std::string_view arg = Utf8Arg(fcinfo, 0);
  Fault fault;
  std::string_view masked;
  if (!Run(fault, [&] { masked = brisalo::sql::MaskedEntry(arg); })) Raise(fault);
  PG_RETURN_DATUM(TextOf(masked));
}

Datum cn_phone_info(PG_FUNCTION_ARGS) {
  CHECK_FOR_INTERRUPTS();
  const std::string_view arg = Utf8Arg(fcinfo, 0);
  TupleDesc desc = ResultDesc(fcinfo);
  Fault fault;
  brisalo::sql::PhoneAnswer answer;
  if (!Run(fault, [&] { answer = brisalo::sql::AnswerPhone(arg); })) Raise(fault);
  Datum values[4] = {TextOf(answer.number), TextOf(answer.place), TextOf(answer.carrier),
                     TextOf(answer.note)};
  bool nulls[4] = {};
  PG_RETURN_DATUM(HeapTupleGetDatum(heap_form_tuple(desc, values, nulls)));
}

}  // extern "C"
#pragma GCC visibility pop
