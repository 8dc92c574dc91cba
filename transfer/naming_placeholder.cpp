// Replaced as the area's sources arrive.
