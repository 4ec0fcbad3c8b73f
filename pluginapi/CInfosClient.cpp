/// @brief CInfosClient: the scrambled password form of earlier versions.
#include "pluginapi/CInfosClient.h"

std::string CInfosClient::ScramblePassword(const std::string& password) {
  std::string result;
  for (char c : password) {
    unsigned bits = static_cast<unsigned char>(~static_cast<unsigned char>(c));
    int run = 0;
    for (int bit = 0; bit < 8; ++bit) {
      if (bits & (1u << bit)) {
        ++run;
        continue;
      }
      if (run > 0) result += static_cast<char>('0' + run);
      run = 0;
      result += '0';
    }
    if (run > 0) result += static_cast<char>('0' + run);  // runs end with the byte
  }
  return result;
}

std::string CInfosClient::UnscramblePassword(const std::string& stored) {
  std::string result;
  unsigned accumulator = 0;
  int count = 0;
  auto addBit = [&](unsigned bit) {
    // Each bit enters at the top, so that after eight the first is bit 0.
    accumulator = (accumulator >> 1) | (bit << 7);
    if (++count == 8) {
      result += static_cast<char>(~accumulator & 0xFFu);
      accumulator = 0;
      count = 0;
    }
  };
  for (char c : stored) {
    if (c == '0') {
      addBit(0);
    } else if (c >= '1' && c <= '9') {
      for (int i = 0; i < c - '0'; ++i) addBit(1);
    }
  }
  return result;  // a trailing partial byte is dropped
}
