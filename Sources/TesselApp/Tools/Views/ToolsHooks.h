#pragma once

/// Fills the shell's installation check and feedback hooks (Help ▸ Check Installation…, Send
/// Feedback… and the check after start-up). Main thread, before the first window opens.
namespace ToolsHooks {
void install();
} // namespace ToolsHooks
