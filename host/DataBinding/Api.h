// Export marker of the host's data-binding framework.
#pragma once

#define DATABINDING_API __attribute__((visibility("default")))
