// Replaced by the image library.
