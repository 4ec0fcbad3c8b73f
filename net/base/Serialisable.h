/// @brief Values that write and read themselves through any stream.
#pragma once

namespace xnf::base {

class Reader;
class TextReader;
class TextWriter;
class Writer;

/// The output half. A value that is only ever written has this half alone.
class SerialOutput {
 public:
  virtual ~SerialOutput();
  /// The keyed text form: each field as a named child.
  virtual void writeText(TextWriter& out) const = 0;
  /// The binary form, in the stream's byte order.
  virtual void writeBinary(Writer& out) const = 0;

 protected:
  SerialOutput() = default;
  SerialOutput(const SerialOutput&) = default;
  SerialOutput& operator=(const SerialOutput&) = default;
};

/// The input half.
class SerialInput {
 public:
  virtual ~SerialInput();
  virtual void readText(TextReader& in) = 0;
  virtual void readBinary(Reader& in) = 0;

 protected:
  SerialInput() = default;
  SerialInput(const SerialInput&) = default;
  SerialInput& operator=(const SerialInput&) = default;
};

/// A value that travels between nodes: one definition serves the byte
/// string, the packet and the socket.
class Serialisable : public SerialOutput, public SerialInput {
 protected:
  Serialisable() = default;
  Serialisable(const Serialisable&) = default;
  Serialisable& operator=(const Serialisable&) = default;
};

}  // namespace xnf::base
