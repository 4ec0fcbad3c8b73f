/// @brief Who may start the host: the extension's fixed identity in each browser.
#pragma once

namespace yvband {

/// The name under which the browsers look up the host's manifest.
inline constexpr const char* kHostName = "yolvane.browserband";
inline constexpr const char* kHostDescription =
    "Yolvane browser band: links the Yolvane browser extension to the running Yolvane program";
/// The extension's id in Chromium, fixed by the public key in its manifest
/// (the SHA-256 of the key's DER bytes, first 32 hexadecimal digits written
/// a to p). A test recomputes it from the manifest.
inline constexpr const char* kChromiumExtensionId = "laonfmapbnadiadcijiafclhpeflglgh";
inline constexpr const char* kChromiumOrigin = "chrome-extension://laonfmapbnadiadcijiafclhpeflglgh/";
/// The extension's id in Firefox (browser_specific_settings.gecko.id).
inline constexpr const char* kGeckoExtensionId = "browserband@yolvane";

}  // namespace yvband
