// The program that compiles the precompiled header; nothing of its own.
int main()
{
    return 0;
}
