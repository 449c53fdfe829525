#pragma once
// The one error type of the engine. Every failure carries a number and a
// description for the person; callers tell failures apart by number, so the
// rules written against the classic numbers keep working.
//
// Numbers by origin:
//   3000-3999    data store (the classic engine's numbers: 3022, 3058, 3078, ...)
//   10051-11004  network (the classic socket numbers), 11102 an unreadable mail
//   20001-20099  mail protocol (20001 login refused, 20002 outside the protocol,
//                20003 local file, 20004 no reply to the end of a mail's data,
//                TLS failures from 20010)
//   30001-30099  settings files, password store, stored account values and
//                other program files
//   31001-31099  workbooks
//   31101-31199  CSV files and staging copies of outputs
//   31201-31299  sorting: cutting bodies, formats
//   32001-32099  merge sending: sources, building, send folder, sent marks
//   33001-33099  sorting format editor
//   34001-34099  merge template editor and settings exchange
//   35001-35099  reception: printing mails
// Each layer names its numbers beside its code.
#include <stdexcept>
#include <string>

namespace orvx {

class Error : public std::runtime_error {
  public:
    Error(int number, const std::string& description)
        : std::runtime_error(description), number_(number) {}
    int number() const { return number_; }
    // The text shown to the operator.
    std::string description() const { return what(); }

  private:
    int number_;
};

// The number of the exception being handled, or `otherwise` when it is not an
// Error (a library or system failure that carries no number). Call it only
// inside a catch block.
inline int currentErrorNumber(int otherwise = 0) {
    try {
        throw;
    } catch (const Error& e) {
        return e.number();
    } catch (...) {
        return otherwise;
    }
}

}  // namespace orvx
