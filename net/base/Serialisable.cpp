/// @brief Out-of-line destructors of the serialisation interfaces.
#include "net/base/Serialisable.h"

#include "net/base/TextReader.h"
#include "net/base/TextWriter.h"

namespace xnf::base {

SerialOutput::~SerialOutput() = default;
SerialInput::~SerialInput() = default;
TextWriter::~TextWriter() = default;
TextReader::~TextReader() = default;

}  // namespace xnf::base
