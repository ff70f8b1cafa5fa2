// Byte strings in code page 932 and the shared text helpers of the updater.
// Every operation works on bytes; nothing here knows about characters except
// where code page 932 lead bytes matter (see cp932.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

using AnsiString = std::string;  // CP932 bytes

// The error type every framework-level failure derives from. Message holds CP932 bytes.
class Exception : public std::exception {
 public:
  explicit Exception(AnsiString message) : Message(std::move(message)) {}
  const char* what() const noexcept override { return Message.c_str(); }
  virtual const char* ClassName() const { return "Exception"; }
  AnsiString Message;
};

#define QM_DECLARE_EXCEPTION(Name, Base)                        \
  class Name : public Base {                                    \
   public:                                                      \
    using Base::Base;                                           \
    const char* ClassName() const override { return #Name; }    \
  };

QM_DECLARE_EXCEPTION(EConvertError, Exception)
QM_DECLARE_EXCEPTION(ERegistryException, Exception)
QM_DECLARE_EXCEPTION(ESocketError, Exception)
QM_DECLARE_EXCEPTION(EMathError, Exception)
QM_DECLARE_EXCEPTION(EZeroDivide, EMathError)
QM_DECLARE_EXCEPTION(EInvalidOp, EMathError)

// 1-based position of the leftmost occurrence of sub in s; 0 when absent or
// when either is empty.
int Pos(const AnsiString& sub, const AnsiString& s);

// Substring from the 1-based start with the given length, with the bounds rules
// of the shared helpers (start below 1 counts as 1 without shortening the length).
AnsiString Copy(const AnsiString& s, int start, int length);

// A fixed buffer taken as text: up to the first zero byte, or all of it.
AnsiString BlockText(const void* data, size_t size);

// Text to signed 32-bit integer; raises EConvertError "'%s' は整数ではありません".
int32_t StrToInt(const AnsiString& text);
bool TryStrToInt(const AnsiString& text, int32_t* value);

// Nearest integer, exact halves to the even neighbour.
int64_t RoundHalfEven(long double value);

// Floating-point division that raises EZeroDivide (x / 0, x != 0) or
// EInvalidOp (0 / 0) instead of producing infinities or NaN.
long double CheckedDivide(long double dividend, long double divisor);

// Replaces the first "%s" of a CP932 message pattern.
AnsiString FormatMessage1(const AnsiString& pattern, const AnsiString& arg);
