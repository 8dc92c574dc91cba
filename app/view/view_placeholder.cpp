// Replaced as the view's sources arrive.
