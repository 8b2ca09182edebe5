// Links one layer of the metadata library alone, with every object of it:
// a call from that layer into one above it (the bridge, the script engine
// from a format) leaves a symbol undefined, and this program fails to link.
int main()
{
    return 0;
}
