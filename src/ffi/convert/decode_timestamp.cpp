/*
 * Turns a parsed timestamp into a Python date or datetime object through the C interface of the
 * datetime module. timestamp_to_python fetches the interface table, which is cached for the
 * process, and then builds either a date or a date-time whose tzinfo is None or a zone from
 * fixed_offset_zone. A Python failure at any step comes back as the error of the PyResult.
 */
#include "ffi/convert/decode_timestamp.hpp"

#include <optional>

#include <datetime.h>

#include "ffi/binding/once_cell.hpp"

namespace quendrile::ffi {

namespace {

// The datetime C interface, imported once per process.
PyResult<const PyDateTime_CAPI*> datetime_api() {
  static OnceCell<const PyDateTime_CAPI*> cell;
  const auto* api = cell.get_or_init([]() -> std::optional<const PyDateTime_CAPI*> {
    void* capsule = PyCapsule_Import(PyDateTime_CAPSULE_NAME, 0);
    if (capsule == nullptr) return std::nullopt;
    return static_cast<const PyDateTime_CAPI*>(capsule);
  });
  if (api == nullptr) return python_error();
  return *api;
}

// datetime.timezone(timedelta(seconds=offset_minutes * 60)), looked up by
// name each time so that the module's own class is used.
PyResult<Ref> fixed_offset_zone(const PyDateTime_CAPI& api, std::int32_t offset_minutes) {
  // The fourth argument asks Python to normalize, so negative offsets work: -90 minutes is -5400
  // seconds, stored as -1 day and 81000 seconds.
  PyResult<Ref> delta = checked(api.Delta_FromDelta(0, offset_minutes * 60, 0, 1, api.DeltaType));
  if (!delta) return delta;
  PyResult<Ref> timezone = checked(PyImport_ImportModuleAttrString("datetime", "timezone"));
  if (!timezone) return timezone;
  PyResult<Ref> zone = checked(PyObject_CallOneArg(timezone->get(), delta->get()));
  // The class is found by name at run time and could have been replaced, so the type of its result
  // is tested before it serves as a tzinfo.
  if (zone && !PyObject_TypeCheck(zone->get(), api.TZInfoType)) {
    PyErr_SetString(PyExc_TypeError, "datetime.timezone did not return a tzinfo instance");
    return python_error();
  }
  return zone;
}

}  // namespace

PyResult<Ref> timestamp_to_python(const Timestamp& timestamp) {
  PyResult<const PyDateTime_CAPI*> api = datetime_api();
  if (!api) return std::unexpected(std::move(api.error()));
  const PyDateTime_CAPI& datetime = **api;
  if (const Date* date = std::get_if<Date>(&timestamp)) {
    return checked(datetime.Date_FromDate(date->year, date->month, date->day, datetime.DateType));
  }
  const DateTime& moment = std::get<DateTime>(timestamp);
  Ref zone = Ref::borrow(Py_None);
  if (moment.offset_minutes) {
    PyResult<Ref> made = fixed_offset_zone(datetime, *moment.offset_minutes);
    if (!made) return made;
    zone = std::move(*made);
  }
  return checked(datetime.DateTime_FromDateAndTime(
      moment.year, moment.month, moment.day, moment.hour, moment.minute, moment.second,
      static_cast<int>(moment.microsecond), zone.get(), datetime.DateTimeType));
}

}  // namespace quendrile::ffi
